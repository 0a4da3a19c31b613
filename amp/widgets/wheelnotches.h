#pragma once

// Turns wheel events into whole notches. Fine wheels and touchpads send many small turns for one notch
// of an ordinary wheel; each control steps once per notch turned, so a small turn only adds up until it
// completes one, and a turn that completes none steps nothing.

class QWheelEvent;

class wheelnotches {
public:
    // Qt's angle delta counts eighths of a degree; one notch of an ordinary wheel is 15 degrees.
    static constexpr int kUnitsPerNotch = 120;

    // Adds the event's turn; returns the whole notches completed so far, positive away from the user
    // (up), and keeps what is left over for the next event.
    int add(const QWheelEvent *event);
    int add(int units);
    // Forgets what is left over, as when the turn is meant for something else.
    void reset() { m_remainder = 0; }
    int remainder() const { return m_remainder; }

    // The turn of one event: the axis it mostly moves along, vertical on a tie, so a diagonal swipe
    // follows its main direction and a tilt wheel or sideways swipe still counts.
    static int units(const QWheelEvent *event);

private:
    int m_remainder = 0;
};
