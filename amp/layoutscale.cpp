#include "layoutscale.h"

#include "consoleresources.h"

#include <QPixmapCache>

#include <algorithm>

namespace {

const QString kImagePrefix = QStringLiteral(":/res/imgs/");

float currentWidth = kDesignWidth;
float currentHeight = kDesignHeight;

} // namespace

void setLayoutSize(float width, float height)
{
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    currentWidth = width;
    currentHeight = height;
}

float layoutWidth()
{
    return currentWidth;
}

float layoutHeight()
{
    return currentHeight;
}

double layoutX(double v)
{
    return v * currentWidth / kDesignWidth;
}

double layoutY(double v)
{
    return v * currentHeight / kDesignHeight;
}

double designX(double v)
{
    return v * kDesignWidth / currentWidth;
}

double designY(double v)
{
    return v * kDesignHeight / currentHeight;
}

QRect layoutRect(int x, int y, int w, int h)
{
    // int() truncates toward zero, which is what every window's geometry relies on.
    return QRect(int(layoutX(x)), int(layoutY(y)), int(layoutX(w)), int(layoutY(h)));
}

int layoutFontSize(double v)
{
    return int(std::min(layoutX(v), layoutY(v)));
}

QPixmap resPixmap(const QString &name)
{
    initConsoleResources();
    return QPixmap(kImagePrefix + name);
}

QPixmap resPixmap(const QString &name, const QSize &size)
{
    // Every relayout asks for the same few sizes again; smooth scaling is what a refresh would
    // otherwise spend most of its time on.
    const QString key = QStringLiteral("sorvanti/%1@%2x%3").arg(name).arg(size.width()).arg(size.height());
    QPixmap scaled;
    if (QPixmapCache::find(key, &scaled))
        return scaled;
    const QPixmap image = resPixmap(name);
    if (image.isNull())
        return image;
    scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(key, scaled);
    return scaled;
}

QFont scaledFont(int designSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(std::max(1, layoutFontSize(designSize)));
    font.setBold(bold);
    return font;
}
