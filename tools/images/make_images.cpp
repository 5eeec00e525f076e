// Draws the application's pictures (background, word-mark, field icons) at 2x.
// Build with -DTAVREL_IMAGE_TOOL=ON and run: tavrel-make-images assets/images
#include "utils/app_info.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Shared by the word-mark and both icons; the background spells out the same colours with its own
// alpha values.
const QColor navy(0x1D, 0x2A, 0x61);
const QColor green(0x4F, 0x96, 0x51);

// A transparent premultiplied ARGB surface, so the logo and icons keep see-through areas when
// saved as PNG.
QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage background() {
    // Opaque RGB32, unlike canvas: the background needs no alpha.
    QImage image(2560, 1600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, 2560, 1600);
    base.setColorAt(0, QColor(0xF4, 0xF6, 0xFA));
    base.setColorAt(1, QColor(0xFB, 0xFC, 0xF8));
    p.fillRect(image.rect(), base);
    // Two soft glows, navy and green, far apart.
    QRadialGradient navyGlow(QPointF(300, 200), 1100);
    // Alpha 26 of 255 at the centre fades to 0 at radius 1100, so the glow only tints the base.
    navyGlow.setColorAt(0, QColor(0x1D, 0x2A, 0x61, 26));
    navyGlow.setColorAt(1, QColor(0x1D, 0x2A, 0x61, 0));
    p.fillRect(image.rect(), navyGlow);
    QRadialGradient greenGlow(QPointF(2300, 1450), 1200);
    greenGlow.setColorAt(0, QColor(0x4F, 0x96, 0x51, 30));
    greenGlow.setColorAt(1, QColor(0x4F, 0x96, 0x51, 0));
    p.fillRect(image.rect(), greenGlow);
    // A faint drafting grid: the application is about exact measures.
    p.setPen(QPen(QColor(0x1D, 0x2A, 0x61, 10), 2));
    // Lines every 96 pixels. Since 2560 and 1600 are not multiples of 96, the last vertical falls
    // at 2496 and the last horizontal at 1536.
    for (int x = 0; x <= 2560; x += 96)
        p.drawLine(x, 0, x, 1600);
    for (int y = 0; y <= 1600; y += 96)
        p.drawLine(0, y, 2560, y);
    // Gentle sweeping curves.
    for (int i = 0; i < 4; ++i) {
        QPainterPath wave;
        // Four curves at y 1150, 1220, 1290 and 1360, each fainter than the last (alpha 22, 18,
        // 14, 10). They start at x -100 and end at 2700, beyond both edges, so no end shows.
        const qreal y = 1150 + i * 70;
        wave.moveTo(-100, y);
        wave.cubicTo(700, y - 260, 1500, y + 220, 2700, y - 180);
        p.setPen(QPen(QColor(0x4F, 0x96, 0x51, 22 - i * 4), 3));
        p.drawPath(wave);
    }
    return image;
}

QImage logo() {
    QImage image = canvas(860, 240);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The mark: a navy square with a green ruler edge.
    const QRectF mark(8, 40, 160, 160);
    QPainterPath square;
    square.addRoundedRect(mark, 28, 28);
    p.fillPath(square, navy);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    // The green bar sits 24 pixels in from each side and 44 up from the bottom, giving a 112x18
    // strip at (32, 156).
    p.drawRoundedRect(QRectF(mark.left() + 24, mark.bottom() - 44, mark.width() - 48, 18), 6, 6);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 7; ++i) {
        // Seven white ticks from x 42 to 135 in steps of 15.5, standing on y 148. Ticks 0, 3 and 6
        // are 34 tall and the rest 18.
        const qreal x = mark.left() + 34 + i * 15.5;
        p.drawLine(QPointF(x, mark.bottom() - 52), QPointF(x, mark.bottom() - 52 - (i % 3 == 0 ? 34 : 18)));
    }
    // The family is only available if main has loaded the bundled font files; otherwise Qt draws
    // with a substitute.
    QFont font(QStringLiteral("Montserrat"));
    font.setPixelSize(84);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(navy);
    p.drawText(QPointF(200, 132), QStringLiteral("Tavrel"));
    // Measured with the trailing space, in the bold metrics just drawn, so the second word starts
    // one space after the first.
    const qreal tavrelWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Tavrel "));
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(green);
    p.drawText(QPointF(200 + tavrelWidth, 132), QStringLiteral("Velquist"));
    QFont tagline(QStringLiteral("Montserrat"));
    tagline.setPixelSize(26);
    tagline.setWeight(QFont::Medium);
    tagline.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(tagline);
    p.setPen(QColor(0x1D, 0x2A, 0x61, 170));
    p.drawText(QPointF(204, 186), QStringLiteral("PRINT AT TRUE SIZE"));
    return image;
}

QImage userIcon() {
    QImage image = canvas(96, 96);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(navy, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawEllipse(QPointF(48, 32), 16, 16);
    QPainterPath shoulders;
    shoulders.moveTo(16, 84);
    shoulders.cubicTo(16, 58, 80, 58, 80, 84);
    p.drawPath(shoulders);
    return image;
}

QImage lockIcon() {
    QImage image = canvas(96, 96);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(navy, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(20, 42, 56, 42), 8, 8);
    QPainterPath shackle;
    shackle.moveTo(32, 42);
    shackle.lineTo(32, 30);
    // Starting at the left end of a 32-pixel box, a sweep of -180 degrees runs clockwise over the
    // top to (64, 30), forming the shackle's arch.
    shackle.arcTo(QRectF(32, 14, 32, 32), 180, -180);
    shackle.lineTo(64, 42);
    p.drawPath(shackle);
    p.drawLine(QPointF(48, 58), QPointF(48, 68));
    return image;
}

} // namespace

// A QGuiApplication must exist before fonts are loaded or text is painted.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    AppInfo::initAssets();
    for (const char* weight : {"500Medium", "700Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/Montserrat_%1.ttf").arg(weight));
    // The output folder is argv[1] or the current one. It is not created here, so a missing folder
    // makes the first save fail.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // The && stops at the first failed save: later images are then neither drawn nor saved, and
    // the exit code is 1.
    const bool ok = background().save(out.filePath(QStringLiteral("BG.png"))) &&
                    logo().save(out.filePath(QStringLiteral("tavrel-logo.png"))) &&
                    userIcon().save(out.filePath(QStringLiteral("user.png"))) &&
                    lockIcon().save(out.filePath(QStringLiteral("lock.png")));
    return ok ? 0 : 1;
}
