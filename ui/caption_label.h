// A caption label whose one line may be taller than its box.
#pragma once

#include <QLabel>

namespace zcod {

// A QLabel that can place an over-tall line by its ink. The design's boxes of the large
// captions are lower than one line of the stand-in faces, whose ascent leaves room for accents.
class CaptionLabel : public QLabel {
public:
    using QLabel::QLabel;

    // When one line of the font is taller than the box, places it so the caption's ink,
    // underline included, is centred in the box, and draws it unclipped by the line's own
    // rectangle. Changes nothing when the line fits. Measuring the ink loads the face, so it
    // happens when the label is first drawn, not before the window is on screen.
    void centreInkOfOverTallLine() { ink_ = Ink::ToPlace; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Ink { AsQLabel, ToPlace, Centred };
    void placeInk();

    Ink ink_ = Ink::AsQLabel;
};

}  // namespace zcod
