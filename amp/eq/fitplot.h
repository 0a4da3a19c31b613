#pragma once

// The fit window's small graph: the target, and what the listener hears before and after the fit, over
// the range fitted, each as the fit reported it. It draws what it is given and computes nothing.

#include <QWidget>

#include <vector>

class fitplot : public QWidget {
    Q_OBJECT
public:
    explicit fitplot(QWidget *parent = nullptr);

    // Rising frequencies and one value per frequency for each curve; empty vectors clear the plot.
    void setCurves(std::vector<double> freqs, std::vector<double> before, std::vector<double> after,
                   std::vector<double> target);
    bool isEmpty() const { return m_freqs.empty(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> m_freqs, m_before, m_after, m_target;
    double m_top = 0, m_bottom = 0; // dB at the plot's edges
};
