// Build step: writes the files the installed console needs that are made rather than kept in
// the repository: the icon at every size of the hicolor theme, drawn by the tray's own code,
// and the alert sound offered in Sound/.
//
//   zeltaro_desktop_assets <output folder>
//     <output folder>/icons/hicolor/<n>x<n>/apps/zeltaro.png
//     <output folder>/Sound/Alert.wav
//     <output folder>/zeltaro.ico (the same sizes in one file: the Windows executable's icon)
#include "kit/TrayImages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

bool WriteIcons(const QString &root)
{
    for (const int size : ApplicationIconSizes) {
        const QString folder = QStringLiteral("%1/icons/hicolor/%2x%2/apps").arg(root).arg(size);
        const QString file = folder + QStringLiteral("/zeltaro.png");
        if (!QDir().mkpath(folder) || !ApplicationIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

template <class T>
void Append(QByteArray &bytes, T value)
{
    value = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// A two-note chime, 16-bit mono PCM: short enough not to annoy once a minute, soft-edged so
// that it does not click. Plain PCM in a RIFF file is what QSoundEffect reads without any codec.
QByteArray ChimeWave()
{
    constexpr quint32 Rate = 22050;
    constexpr double NoteSeconds = 0.22;
    constexpr double Notes[] = {880.0, 1318.5}; // A5, then the E6 above it
    const auto noteSamples = quint32(Rate * NoteSeconds);

    QByteArray samples;
    for (const double frequency : Notes)
        for (quint32 i = 0; i < noteSamples; ++i) {
            const double t = double(i) / Rate;
            const double attack = std::min(1.0, t / 0.005);
            const double decay = std::exp(-t * 9.0);
            const double wave = std::sin(2 * std::numbers::pi * frequency * t)
                                + 0.3 * std::sin(4 * std::numbers::pi * frequency * t);
            Append(samples, qint16(std::lround(wave / 1.3 * attack * decay * 0.6 * 32767)));
        }

    QByteArray wav("RIFF");
    Append(wav, quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    Append(wav, quint32(16));      // size of the format block
    Append(wav, quint16(1));       // PCM
    Append(wav, quint16(1));       // mono
    Append(wav, Rate);
    Append(wav, quint32(Rate * 2)); // bytes per second
    Append(wav, quint16(2));       // bytes per frame
    Append(wav, quint16(16));      // bits per sample
    wav.append("data");
    Append(wav, quint32(samples.size()));
    wav.append(samples);
    return wav;
}

bool WriteSound(const QString &root)
{
    const QString folder = root + QStringLiteral("/Sound");
    QFile file(folder + QStringLiteral("/Alert.wav"));
    const QByteArray wave = ChimeWave();
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(wave) != wave.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

// An icon file holding every size as PNG, which Windows reads since Vista: what the resource
// compiler puts into the executable, for Explorer, the Start menu and the installer to show.
bool WriteIconFile(const QString &root)
{
    std::vector<QByteArray> images;
    for (const int size : ApplicationIconSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !ApplicationIconImage(size).save(&buffer, "PNG"))
            return false;
        images.push_back(png);
    }
    QByteArray ico;
    Append(ico, quint16(0)); // reserved
    Append(ico, quint16(1)); // an icon, not a cursor
    Append(ico, quint16(images.size()));
    auto offset = quint32(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = ApplicationIconSizes[i];
        ico.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(0)); // no palette
        ico.append(char(0));
        Append(ico, quint16(1));  // planes
        Append(ico, quint16(32)); // bits per pixel
        Append(ico, quint32(images[i].size()));
        Append(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &png : images)
        ico.append(png);
    QFile file(root + QStringLiteral("/zeltaro.ico"));
    if (!QDir().mkpath(root) || !file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Images only: drawing into a QImage needs no application object and no display.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    return WriteIcons(root) && WriteSound(root) && WriteIconFile(root) ? 0 : 1;
}
