#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QVector>

// Writes an animated GIF89a: one global 256-colour palette, every frame a
// full-size image of palette indexes, looping for ever. LZW-coded as the
// format requires (9- to 12-bit codes, clear when the table is full).
bool writeAnimatedGif(const QString& path, int width, int height, const QVector<QRgb>& palette,
                      const QVector<QByteArray>& frames, int delayCentiseconds, int transparentIndex);
