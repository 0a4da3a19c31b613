#pragma once

// The about dialog: the product logo, the build and version of the console and of the connected
// amplifier, and an OK button. The main window creates it hidden, places it over its own content when
// the user asks for it, and has it refresh after every device check and language change.

#include "widgets/moveablewidget.h"

#include <QString>

class QLabel;
class QPaintEvent;
class QPushButton;
class QResizeEvent;
class QTextBrowser;
class mLabel;

class AboutForm : public MoveableWidget {
    Q_OBJECT
public:
    AboutForm();

    // Takes the captions of the current language and the about text of the live image.
    void refreshText();
    // The same as refreshText(); the main window calls it after a language change.
    void retranslate();

    mLabel *titleLabel() const { return m_title; }
    mLabel *closeButton() const { return m_close; }
    QWidget *body() const { return m_body; }
    QLabel *logo() const { return m_logo; }
    QTextBrowser *textArea() const { return m_text; }
    QPushButton *okButton() const { return m_ok; }

public slots:
    void slot_onclose(int i, QString title);
    void slot_onOK();

protected:
    // The dialog does not place itself: the main window puts it over its content. Its resize handling
    // is its own, so the drag strip keeps no width.
    void resizeEvent(QResizeEvent *event) override;
    void layoutContent() override;
    void paintEvent(QPaintEvent *event) override;

private:
    mLabel *m_close;
    mLabel *m_title;
    QWidget *m_body;
    QLabel *m_logo;
    QTextBrowser *m_text;
    QPushButton *m_ok;
};
