#pragma once

// TRowCheck and TRowRadio: a bank row's check boxes and its Pri button, whose indicator is drawn
// in the colours of its own cell: inside in the cell's background, mark and outline in its text
// colour. The toolkit draws an indicator in the palette's Base and Text, which in the list are
// the band colour and the theme's text colour: under a dark theme its light mark hardly stands
// out from the band. The widget's palette is left as it is. No Q_OBJECT: the classes stay what
// they derive from.

#include <QCheckBox>
#include <QRadioButton>

class QPaintEvent;

class TRowCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TRowRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
