#pragma once
// The reply templates on screen: a "Шаблоны" button with its menu beside the reply box, shown
// only while there is something in it, so that without templates the conversation page stays as
// it was; Alt+1 … Alt+9 for the first nine; and their editor on "Настройки". A template goes in
// at the reply box's caret and takes the place of a selection there, as typing and pasting do.
#include "console/ReplyTemplates.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

class TReplyTemplatesView : public QObject {
    Q_OBJECT
public:
    struct TPlaces {
        // Where Alt+1 … Alt+9 are heard.
        QWidget *Window = nullptr;
        QPlainTextEdit *ReplyBox = nullptr;
        // The reply box's bar, and the place in it for the button (before the send button).
        QBoxLayout *ReplyBar = nullptr;
        int ReplyBarIndex = 0;
        // The page the editor goes on, free layout, and where on it.
        QWidget *SettingsPage = nullptr;
        QRect EditorPlace;
        // Whether the reply box is on view: the keys act only then.
        std::function<bool()> ReplyBoxOnView;
        std::function<void(const QString &)> Log;
    };
    TReplyTemplatesView(const TPlaces &places, QObject *parent);

    // Reads the file (never raises); a damaged one is said on the editor and in the log.
    void Read(const QString &fileName);
    const TReplyTemplates &Model() const { return FModel; }

    // Template `index` at the reply box's caret, the focus in the box after it; nothing for a
    // template that does not exist.
    void Insert(int index);
    // The editor's buttons: the text of MemoTemplate added as a new template, or put in place
    // of the selected one; the selected one removed, or moved one place. Raise; the list and the
    // file stay as they were then.
    void ButtonTemplateAddClick();
    void ButtonTemplateChangeClick();
    void ButtonTemplateRemoveClick();
    void ButtonTemplateMoveClick(int step);

    // Beside the reply box.
    QToolButton *ButtonTemplates = nullptr;
    QMenu *PopupTemplates = nullptr;
    // On "Настройки".
    QGroupBox *GroupTemplates = nullptr;
    QListWidget *ListTemplates = nullptr;
    QPlainTextEdit *MemoTemplate = nullptr;
    QPushButton *ButtonTemplateAdd = nullptr;
    QPushButton *ButtonTemplateChange = nullptr;
    QPushButton *ButtonTemplateRemove = nullptr;
    QPushButton *ButtonTemplateUp = nullptr;
    QPushButton *ButtonTemplateDown = nullptr;
    QLabel *LabelTemplates = nullptr;

private:
    void BuildButton(const TPlaces &places);
    void BuildEditor(const TPlaces &places);
    void Wire(const TPlaces &places);
    // The list, the menu, the button and the editor's line from the model; `row` selected.
    void Show(int row);
    void ShowEditorButtons();
    int SelectedRow() const;

    TReplyTemplates FModel;
    QPlainTextEdit *FReplyBox = nullptr;
    std::function<void(const QString &)> FLog;
};
