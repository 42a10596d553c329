// What a screen reader learns of the window's two kinds of drawn value
// controls: the balance bars and the bare spin arrows.
//
// Qt gives a scroll bar only its number (0..100) as its value, and a plain
// widget with two tool buttons no value at all. Here the bars say the
// balance as the window shows it ("DRY", "90:10", "EFF"), in the role of a
// slider, and the arrows say the source or intensity their label shows, in
// the role of a spin box; both take the value a screen reader sets, and
// both step up and down on its request, as a click would.
#pragma once

class QWidget;

namespace vantreo {

// Makes Qt's accessibility ask here for BalanceBar and UpDown. Once is
// enough; their constructors call it.
void UseValueAccessibility();

// Tells a listening screen reader that the control's value (now `value`)
// reads otherwise.
void SayValueChanged(QWidget* control, int value);

}  // namespace vantreo
