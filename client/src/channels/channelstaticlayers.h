#pragma once

#include "channelscale.h"
#include "channelsetupstamp.h"
#include "paintlayer.h"

#include <QColor>
#include <QFont>
#include <QList>

class ChannelSetup;
class QPainter;
class QWidget;

// The parts of a channel widget's picture that change only with its size, font, setup or scale:
// the title, the ticks with their labels and the limit strip, and the frame. Each is drawn once,
// the way the widget would draw it, into a transparent layer of which only the inked parts are
// kept; a paint then blends those few small images instead of shaping text and stroking lines.
class ChannelStaticLayers
{
public:
    // Redraws the layers when anything they show differs from what they were drawn for.
    void prepare(const QWidget &widget, const ChannelGeometry &geometry, const ChannelSetup &setup,
                 const ChannelSetupStamp &stamp, const ChannelScale &scale);
    // Drops the images; the next prepare draws them again.
    void release();
    bool isPrepared() const { return prepared; }
    qsizetype bytes() const;

    void paintTitle(QPainter &painter) const;
    // Ticks, labels and the limit strip; they go over the value bar.
    void paintScale(QPainter &painter) const;
    // The outline goes over everything else.
    void paintFrame(QPainter &painter) const;

private:
    bool drawnFor(const QWidget &widget, const ChannelGeometry &geometry,
                  const ChannelSetupStamp &stamp, const ChannelScale &scale) const;
    void drawTitle(const QWidget &widget, const ChannelGeometry &geometry,
                   const ChannelSetup &setup);
    void drawScale(const QWidget &widget, const ChannelGeometry &geometry,
                   const ChannelSetup &setup, const ChannelScale &scale);
    void drawFrame(const QWidget &widget, const ChannelGeometry &geometry);

    bool prepared = false;
    ChannelGeometry drawnGeometry;
    ChannelSetupStamp drawnStamp;
    ChannelScale drawnScale;
    QFont drawnFont;
    QColor drawnPen;
    qreal drawnPixelRatio = 1;
    // Whether the title last drawn was cut, so that a cut is reported once, not at every resize.
    bool titleCut = false;

    QList<PaintPiece> title;
    QList<PaintPiece> scaleParts;
    QList<PaintPiece> frame;
};
