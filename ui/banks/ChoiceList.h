#pragma once

// TChoiceList: a bank row's drop-down list (Tone, Delay): an editable QComboBox whose parts that
// the user may never need are made when first needed: a page has 100 lists, and most are never
// opened or typed into. Its popup is made when it first opens, and widened then. Its completer,
// which costs more to make than the rest of the list, is made as Qt makes an editable list's own,
// at the first key or input-method text that reaches the list: its line edit is typed into only
// through the list, which holds the focus for it. No Q_OBJECT: the class stays a QComboBox.

#include <QComboBox>

class QInputMethodEvent;
class QKeyEvent;

class TChoiceList : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Editable by being given its line edit, since making a list editable builds its popup.
    void MakeEditable();
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void MakeCompleter();
};
