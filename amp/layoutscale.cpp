#include "layoutscale.h"

#include "consoleresources.h"

#include <QHash>
#include <QPixmapCache>
#include <QStringList>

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

QString scaledPixmapKey(const QString &name, const QSize &size)
{
    return QStringLiteral("sorvanti/%1@%2x%3").arg(name).arg(size.width()).arg(size.height());
}

QPixmap resPixmap(const QString &name, const QSize &size)
{
    // Every relayout asks for the same few sizes again, and smooth scaling is what a refresh would
    // otherwise spend most of its time on, so the scaled copies are kept, but only the last few sizes
    // of each image: a window dragged through a hundred sizes must not leave a hundred backgrounds in
    // memory. The original stays in Qt's own cache: freeing a block that large raises the allocator's
    // bar for handing memory back, and the process would then hold more, not less.
    static QHash<QString, QStringList> recentKeys;
    const QString key = scaledPixmapKey(name, size);
    QStringList &keys = recentKeys[name];
    QPixmap scaled;
    if (QPixmapCache::find(key, &scaled)) {
        keys.removeOne(key);
        keys.append(key);
        return scaled;
    }
    const QPixmap image = resPixmap(name);
    if (image.isNull())
        return image;
    scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(key, scaled);
    keys.removeOne(key);
    keys.append(key);
    while (keys.size() > kScaledCopiesKept)
        QPixmapCache::remove(keys.takeFirst());
    return scaled;
}

QFont scaledFont(int designSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(std::max(1, layoutFontSize(designSize)));
    font.setBold(bold);
    return font;
}
