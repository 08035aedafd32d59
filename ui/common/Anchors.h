#pragma once

// Keeps the anchored edges of a widget at the distances to its parent's edges that they have in
// the design, as the parent is resized. Left and right together stretch the width; right alone
// moves the widget with the parent's right edge (likewise top and bottom). The widget's geometry
// must already be its design geometry inside a parent of designParentSize.

#include <QSize>
#include <Qt>

class QWidget;

void Anchor(QWidget* widget, Qt::Edges edges, const QSize& designParentSize);
