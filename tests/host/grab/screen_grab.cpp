// Saves what the X display shows into a PNG file and fails when the picture is blank, so that a
// smoke test can tell a drawn window from an empty screen.
//   screen_grab OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screen_grab OUTPUT.png\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "screen_grab: no screen\n");
        return 1;
    }
    const QImage image = screen->grabWindow(0).toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "screen_grab: could not grab or save the screen\n");
        return 1;
    }
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    std::printf("screen_grab: %dx%d, %lld colours\n", image.width(), image.height(),
                static_cast<long long>(colours.size()));
    // Text and icons bring hundreds of anti-aliased shades; an empty or one-colour screen has few.
    return colours.size() > 50 ? 0 : 1;
}
