#pragma once

// A review sheet: every image in the place and at the size the console shows it, with the texts the
// console writes over it, once at 1920 x 1080 and once at the 1366 x 768 scale. Only for looking at; the
// console never loads it.

#include "branding.h"

#include <QHash>
#include <QTransform>

namespace imagegen {

class contactSheet {
public:
    explicit contactSheet(const QHash<QString, QImage> &images) : images(images) {}

    QImage render() const
    {
        QImage sheet(kSheetSize, QImage::Format_RGB32);
        QPainter p(&sheet);
        beginSmooth(p);
        p.drawImage(QRectF(QPointF(0, 0), kSheetSize), images.value(QStringLiteral("Bg.png")));
        caption(p, QPointF(20, 28), QStringLiteral("1920 x 1080"), 16);
        panel(p, QPointF(20, 44), 1.0);
        caption(p, QPointF(20, 596), QStringLiteral("1366 x 768"), 16);
        panel(p, QPointF(20, 612), kSmallScale);
        return sheet;
    }

private:
    static constexpr qreal kSmallScale = 1366.0 / 1920.0;
    const QSize kSheetSize{1240, 1000};
    const QHash<QString, QImage> &images;

    QImage image(const char *name) const { return images.value(QString::fromLatin1(name)); }

    static void caption(QPainter &p, const QPointF &at, const QString &text, qreal px,
                        const QColor &colour = kWhite)
    {
        p.setFont(brandFont(px));
        p.setPen(colour);
        p.drawText(at, text);
    }

    // An image stretched over a rectangle the way a border image is, with a text centred on it.
    void face(QPainter &p, const char *name, const QRectF &r, const QString &text = QString(),
              const QColor &colour = kWhite, qreal px = 12) const
    {
        p.drawImage(r, image(name));
        if (text.isEmpty())
            return;
        p.setFont(brandFont(px));
        p.setPen(colour);
        p.drawText(r, Qt::AlignCenter, text);
    }

    // As the knob draws it: ring round the square, face turned clockwise by the level's angle.
    void knob(QPainter &p, const QPointF &centre, qreal r, qreal angle) const
    {
        p.save();
        p.translate(centre);
        p.setPen(QPen(QColor(66, 66, 66), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), r, r);
        p.rotate(angle);
        p.drawImage(QRectF(-r, -r, 2 * r, 2 * r), image("switch.png"), QRectF(0, 0, 150, 150));
        p.restore();
    }

    void panel(QPainter &p, const QPointF &origin, qreal s) const
    {
        p.save();
        p.translate(origin);
        auto R = [s](qreal x, qreal y, qreal w, qreal h) {
            return QRectF(int(x * s), int(y * s), int(w * s), int(h * s));
        };
        const qreal font = 12 * s;

        // Top bar and a dialog's title bar.
        p.fillRect(R(0, 0, 1200, 39), QColor(65, 70, 63, 199));
        face(p, "sorvanti.png", R(15, 5, 30, 30));
        caption(p, QPointF(56 * s, 26 * s), QStringLiteral("Sorvanti"), 16 * s);
        face(p, "min0.png", R(1053, 0, 49, 26));
        face(p, "max0.png", R(1102, 0, 49, 26));
        face(p, "close0.png", R(1151, 0, 49, 26));
        p.fillRect(R(760, 0, 280, 36), QColor(99, 99, 99));
        caption(p, QPointF(769 * s, 25 * s), QStringLiteral("Delay"), 16 * s);
        face(p, "close0.png", R(998, 6, 36, 20));
        face(p, "PASS.png", R(300, 6, 16, 16));
        face(p, "kuang.png", R(330, 5, 139, 30), QStringLiteral("Low Level"), kWhite, font);
        face(p, "PASS.png", R(447, 12, 16, 16));

        // Button faces with the texts the console writes on them.
        const char *groups[] = {"hui1.png",     "EQ_blue.png",   "EQ_red.png",   "EQ_orange.png",
                                "EQ_green.png", "EQ_purple.png", "EQ_yellow.png"};
        for (int g = 0; g < 7; ++g)
            face(p, groups[g], R(10 + g * 85, 60, 75, 28), QStringLiteral("Link X"), kWhite, font);
        face(p, "EQ.png", R(610, 60, 75, 28), QStringLiteral("PEQ"), Qt::black, font);
        face(p, "hui1.png", R(695, 60, 75, 28), QStringLiteral("Scene"), QColor(66, 66, 66), font);
        face(p, "hui1.png", R(10, 100, 152, 36), QStringLiteral("FL TW"), kWhite, 14 * s);
        face(p, "EQ.png", R(172, 100, 152, 36), QStringLiteral("FR TW"), Qt::black, 14 * s);
        face(p, "BTL0.png", R(340, 106, 69, 23), QStringLiteral("BTL"), kWhite, 14 * s);
        face(p, "BTL1.png", R(420, 106, 69, 23), QStringLiteral("BTL"), kWhite, 14 * s);
        face(p, "checkbox0.png", R(510, 108, 20, 20));
        caption(p, QPointF(536 * s, 124 * s), QStringLiteral("Link"), 13 * s);
        face(p, "checkbox1.png", R(580, 108, 20, 20));
        caption(p, QPointF(606 * s, 124 * s), QStringLiteral("Link"), 13 * s);

        // A channel strip's right column at its narrowest (12 outputs) and widest (8 outputs).
        for (int k = 0; k < 2; ++k) {
            const qreal x = 10 + k * 130;
            const qreal w = k == 0 ? 84 : 115;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(46, 46, 46));
            p.drawRoundedRect(R(x, 150, w, 119), 9 * s, 9 * s);
            face(p, "kuang.png", R(x + 6, 156, w - 12, 26), QStringLiteral("-12.0 dB"), kWhite, font);
            knob(p, R(x, 184, w, 83).center(), int(std::min(w - 16, 83.0) * s / 2), -60 + 28 / 40.0 * 300);
            face(p, "lan.png", R(x, 275, w, 29), QStringLiteral("180\u00b0"), kWhite, font);
            face(p, k == 0 ? "SS0.png" : "XX0.png", R(x, 310, w, 29));
            face(p, "kuang.png", R(x, 345, w, 29), QStringLiteral("1.25"), kWhite, font);
        }

        // Master level: the knob's three landmarks, and the master mute in both states.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 46, 46));
        p.drawRoundedRect(R(280, 150, 470, 200), 9 * s, 9 * s);
        const qreal angles[] = {-60, 90, 240};
        for (int i = 0; i < 3; ++i)
            knob(p, R(290 + i * 150, 160, 136, 136).center(), int(68 * s), angles[i]);
        face(p, "volon.png", R(340, 306, 60, 30));
        p.fillRect(R(420, 306, 60, 30), QColor(79, 159, 239));
        face(p, "volclose.png", R(420, 306, 60, 30));

        // One band's fader, the logo as the about dialog shows it, and the EQ graph with its watermark.
        p.fillRect(R(822, 170, 4, 150), QColor(120, 120, 120));
        face(p, "Selected.png", R(808, 237, 32, 16));
        face(p, "sorvanti.png", R(900, 150, 200, 210));
        const QRectF graph = R(280, 370, 920, 152);
        p.fillRect(graph, Qt::black);
        p.drawImage(QRectF(graph.x() + 0.2 * graph.width(), graph.y() + 0.25 * graph.height(),
                           0.6 * graph.width(), 0.5 * graph.height()),
                    image("SorvantiEqWinBg.png"));
        p.setPen(QPen(QColor(0, 64, 128, 196), 1));
        p.drawLine(graph.left(), graph.center().y(), graph.right(), graph.center().y());
        p.setPen(QPen(QColor(255, 127, 0), 2));
        p.drawLine(QPointF(graph.left(), graph.center().y() + 10 * s),
                   QPointF(graph.right(), graph.center().y() - 30 * s));
        p.restore();
    }
};

} // namespace imagegen
