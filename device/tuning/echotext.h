#pragma once

// Text the user gave us (a file name, a key, a word from a file), as a message may show it. A name
// that holds a line break or an escape sequence must not be able to rewrite the terminal or the
// message box, and a line pasted by mistake must not fill a screen: control characters are shown
// escaped (\n, \t, \x1b, \u{202e}) and the text is cut after kEchoChars characters with "…".

#include <QString>

constexpr int kEchoChars = 80;

QString echoText(const QString &text);
