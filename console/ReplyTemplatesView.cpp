/*
 * Puts the reply templates on screen in three places: a tool button with a popup menu beside the
 * reply box, an editor group on the settings page, and Alt+1 to Alt+9 shortcuts on the window. All
 * three read and change the one TReplyTemplates model, FModel. Every change goes through the model
 * first and, only if it does not raise, Show rebuilds the list, the menu, the button's visibility
 * and the status label from the model. ShowEditorButtons then enables the editor's buttons from
 * the model's state, the selected row and the memo's text. The constructor ends with Show(-1)
 * before any Read, so the editor stays disabled until Read has run.
 */
#include "console/ReplyTemplatesView.h"

#include "console/ConsoleTexts.h"
#include "platform/Guard.h"

#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace {

// The first nine templates get Alt+1 to Alt+9, a key-name prefix in the list and an accelerator
// digit in the menu.
constexpr int KeyedTemplates = 9;
// How many characters of a template's first line the list and the menu show.
constexpr int PreviewLength = 60;

// The first line of a template, cut short; "…" says there is more.
QString Preview(const QString &text)
{
    // Example: "Hi\nthere" gives "Hi…", a 70-character single line gives its first 60 characters
    // and "…", and a single line of exactly 60 comes back unmarked.
    const qsizetype lineEnd = text.indexOf(u'\n');
    QString first = text.left(lineEnd < 0 ? text.size() : lineEnd);
    // Tabs become blanks so the menu does not take them as the start of its shortcut column.
    first.replace(u'\t', u' ');
    const bool more = lineEnd >= 0 || first.size() > PreviewLength;
    return first.left(PreviewLength) + (more ? QStringLiteral("…") : QString());
}

QString KeyName(int index)
{
    // Index 0 gives Alt+1, matching the shortcut Wire makes for that index.
    return QStringLiteral("Alt+%1").arg(index + 1);
}

} // namespace

TReplyTemplatesView::TReplyTemplatesView(const TPlaces &places, QObject *parent)
    : QObject(parent), FReplyBox(places.ReplyBox), FLog(places.Log)
{
    // Wire needs the widgets from both builders, and Show needs all of them.
    BuildButton(places);
    BuildEditor(places);
    Wire(places);
    // The model is still NotRead here, so the list and menu are empty and the editor group is
    // disabled.
    Show(-1);
}

void TReplyTemplatesView::BuildButton(const TPlaces &places)
{
    // The button is made in the reply box's parent widget, the same bar the box stands in.
    QWidget *bar = places.ReplyBox->parentWidget();
    ButtonTemplates = new QToolButton(bar);
    ButtonTemplates->setObjectName(QStringLiteral("ButtonTemplates"));
    ButtonTemplates->setText(ConsoleTexts::Templates);
    ButtonTemplates->setToolTip(ConsoleTexts::TemplatesKeys);
    ButtonTemplates->setIcon(bar->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ButtonTemplates->setIconSize(QSize(20, 20));
    ButtonTemplates->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ButtonTemplates->setPopupMode(QToolButton::InstantPopup);
    ButtonTemplates->setFixedSize(65, 57);
    PopupTemplates = new QMenu(ButtonTemplates);
    PopupTemplates->setObjectName(QStringLiteral("PopupTemplates"));
    // A menu is a window of its own and does not take the window's font by itself.
    PopupTemplates->setFont(ButtonTemplates->font());
    // With InstantPopup, a click on the button only opens the menu.
    ButtonTemplates->setMenu(PopupTemplates);
    // Stood at the bottom of the bar as the send button beside it is.
    auto *place = new QVBoxLayout;
    place->setObjectName(QStringLiteral("ButtonTemplatesPlace"));
    place->setSpacing(0);
    place->setContentsMargins(0, 0, 0, 2);
    place->addStretch();
    place->addWidget(ButtonTemplates);
    // The button goes into the reply bar's layout at ReplyBarIndex.
    places.ReplyBar->insertLayout(places.ReplyBarIndex, place);
    // In the focus chain where it stands: after the reply box, before the send button.
    QWidget::setTabOrder(places.ReplyBox, ButtonTemplates);
}

void TReplyTemplatesView::BuildEditor(const TPlaces &places)
{
    GroupTemplates = new QGroupBox(ConsoleTexts::TemplatesGroup, places.SettingsPage);
    GroupTemplates->setObjectName(QStringLiteral("GroupTemplates"));
    // The group is placed by a fixed rectangle on the settings page, not by a layout of that page.
    GroupTemplates->setGeometry(places.EditorPlace);
    ListTemplates = new QListWidget(GroupTemplates);
    ListTemplates->setObjectName(QStringLiteral("ListTemplates"));
    ListTemplates->setToolTip(ConsoleTexts::TemplatesEditorKeys);
    MemoTemplate = new QPlainTextEdit(GroupTemplates);
    MemoTemplate->setObjectName(QStringLiteral("MemoTemplate"));
    // Tab moves on to the buttons; a template that needs a tab can have it pasted in.
    MemoTemplate->setTabChangesFocus(true);
    // Each button is made in the group and given its object name, so it can be found by name.
    const auto button = [this](const QString &text, const char *name) {
        auto *made = new QPushButton(text, GroupTemplates);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    ButtonTemplateAdd = button(ConsoleTexts::TemplateAdd, "ButtonTemplateAdd");
    ButtonTemplateChange = button(ConsoleTexts::TemplateChange, "ButtonTemplateChange");
    ButtonTemplateRemove = button(ConsoleTexts::TemplateRemove, "ButtonTemplateRemove");
    ButtonTemplateUp = button(ConsoleTexts::TemplateUp, "ButtonTemplateUp");
    ButtonTemplateDown = button(ConsoleTexts::TemplateDown, "ButtonTemplateDown");
    LabelTemplates = new QLabel(GroupTemplates);
    LabelTemplates->setObjectName(QStringLiteral("LabelTemplates"));
    LabelTemplates->setTextFormat(Qt::PlainText);
    LabelTemplates->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    // The order here is the buttons' order along the row.
    for (QPushButton *b : {ButtonTemplateAdd, ButtonTemplateChange, ButtonTemplateRemove, ButtonTemplateUp, ButtonTemplateDown})
        buttons->addWidget(b);
    buttons->addStretch();
    // The list is on the left and the memo on the right. The buttons and the status label each
    // span both columns below, and only the first row grows.
    auto *grid = new QGridLayout(GroupTemplates);
    grid->addWidget(ListTemplates, 0, 0);
    grid->addWidget(MemoTemplate, 0, 1);
    grid->addLayout(buttons, 1, 0, 1, 2);
    grid->addWidget(LabelTemplates, 2, 0, 1, 2);
    grid->setRowStretch(0, 1);
}

void TReplyTemplatesView::Wire(const TPlaces &places)
{
    connect(ButtonTemplateAdd, &QAbstractButton::clicked, this, Guarded([this] { ButtonTemplateAddClick(); }));
    connect(ButtonTemplateChange, &QAbstractButton::clicked, this, Guarded([this] { ButtonTemplateChangeClick(); }));
    connect(ButtonTemplateRemove, &QAbstractButton::clicked, this, Guarded([this] { ButtonTemplateRemoveClick(); }));
    connect(ButtonTemplateUp, &QAbstractButton::clicked, this, Guarded([this] { ButtonTemplateMoveClick(-1); }));
    connect(ButtonTemplateDown, &QAbstractButton::clicked, this, Guarded([this] { ButtonTemplateMoveClick(+1); }));
    // A row of -1 (list emptied or nothing selected) leaves the memo's text as it is.
    connect(ListTemplates, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            MemoTemplate->setPlainText(FModel.Items().value(row));
        ShowEditorButtons();
    });
    // Whether Change is offered depends on the memo differing from the template, so every edit
    // checks the buttons again.
    connect(MemoTemplate, &QPlainTextEdit::textChanged, this, [this] { ShowEditorButtons(); });

    // Copied once and captured by each shortcut; a shortcut inserts only while this reports the
    // reply box on view.
    const std::function<bool()> onView = places.ReplyBoxOnView;
    for (int index = 0; index < KeyedTemplates; ++index) {
        // Key_1 plus index gives the keys 1 to 9. A shortcut past the end of the list does
        // nothing, because Insert checks the index.
        auto *key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + index)), places.Window);
        key->setObjectName(QStringLiteral("KeyTemplate%1").arg(index + 1));
        connect(key, &QShortcut::activated, this, [this, onView, index] {
            if (onView())
                Insert(index);
        });
    }
}

void TReplyTemplatesView::Read(const QString &fileName)
{
    // Read never raises; a damaged file is logged here once, and Show also puts it in the label.
    FModel.Read(fileName);
    if (FModel.State() == TReplyTemplates::TState::Damaged)
        FLog(ConsoleTexts::TemplatesDamaged.arg(FModel.FileName(), FModel.Problem()));
    // Selects the first template, which brings its text into the memo, or nothing when the list is
    // empty.
    Show(FModel.Items().isEmpty() ? -1 : 0);
}

void TReplyTemplatesView::Insert(int index)
{
    // Shortcuts and menu entries past the list's end arrive here and are ignored.
    if (index < 0 || index >= FModel.Items().size())
        return;
    // As typing and pasting do: a selection gives way, the caret ends after the template, and
    // one undo takes it out again.
    FReplyBox->insertPlainText(FModel.Items()[index]);
    FReplyBox->ensureCursorVisible();
    // Focus goes to the reply box so typing continues there after a menu pick or a shortcut.
    FReplyBox->setFocus(Qt::ShortcutFocusReason);
}

void TReplyTemplatesView::ButtonTemplateAddClick()
{
    // Taken before Add, since a successful save turns a damaged model into a read one.
    const bool wasDamaged = FModel.State() == TReplyTemplates::TState::Damaged;
    FModel.Add(MemoTemplate->toPlainText());
    if (wasDamaged)
        FLog(ConsoleTexts::TemplatesDamagedKept.arg(FModel.DamagedKeptAs()));
    // Selects the new last row, which loads the saved text back into the memo with its line breaks
    // as LF.
    Show(FModel.Items().size() - 1);
}

void TReplyTemplatesView::ButtonTemplateChangeClick()
{
    const int row = SelectedRow();
    // With no row selected, Change does nothing and Show(-1) keeps the selection empty.
    FModel.Change(row, MemoTemplate->toPlainText());
    Show(row);
}

void TReplyTemplatesView::ButtonTemplateRemoveClick()
{
    const int row = SelectedRow();
    FModel.Remove(row);
    // The same row stays selected, or the new last one when the last was removed. Removing row 2
    // of 3 selects row 1, and removing the only template gives -1.
    Show(std::min(row, int(FModel.Items().size()) - 1));
}

void TReplyTemplatesView::ButtonTemplateMoveClick(int step)
{
    const int row = SelectedRow();
    const QStringList before = FModel.Items();
    FModel.Move(row, step);
    // The selection follows the template when it moved. At either end the list is unchanged, so
    // the row stays.
    Show(FModel.Items() == before ? row : row + step);
}

int TReplyTemplatesView::SelectedRow() const
{
    return ListTemplates->currentRow();
}

void TReplyTemplatesView::Show(int row)
{
    const QStringList &items = FModel.Items();
    const bool damaged = FModel.State() == TReplyTemplates::TState::Damaged;

    {
        // The memo keeps what the administrator typed while the list is rebuilt; the row
        // chosen below brings its template in.
        const QSignalBlocker quiet(ListTemplates);
        ListTemplates->clear();
        for (int i = 0; i < items.size(); ++i) {
            const QString preview = Preview(items[i]);
            // The first nine entries start with their Alt key name and three blanks.
            ListTemplates->addItem(i < KeyedTemplates ? KeyName(i) + QStringLiteral("   ") + preview : preview);
        }
    }
    // This runs outside the blocker, so a row of 0 or more brings that template's text into the
    // memo.
    ListTemplates->setCurrentRow(row);

    PopupTemplates->clear();
    for (int i = 0; i < items.size(); ++i) {
        // Doubled ampersands show as themselves instead of marking an accelerator.
        QString text = Preview(items[i]).replace(u'&', QStringLiteral("&&"));
        // The first nine entries get an accelerator digit, and their shortcut after the tab, in
        // the menu's shortcut column.
        if (i < KeyedTemplates)
            text = QStringLiteral("&%1 ").arg(i + 1) + text + u'\t' + KeyName(i);
        QAction *action = PopupTemplates->addAction(text);
        // Each action captures its index, and the whole menu is rebuilt on every Show, so the
        // indexes match the current list.
        connect(action, &QAction::triggered, this, [this, i] { Insert(i); });
    }
    // A damaged model holds no templates, since Read sets items only on success, so this disabled
    // entry is the menu's only one.
    if (damaged)
        PopupTemplates->addAction(ConsoleTexts::TemplatesDamagedMenu)->setEnabled(false);
    // Without templates the bar is as it always was; a damaged file keeps the button, whose
    // menu says where to look.
    ButtonTemplates->setVisible(!items.isEmpty() || damaged);

    QString line;
    // By priority, the label shows the damage, then where a damaged file was kept, then that there
    // are none. A list that has been read and is not empty shows nothing.
    if (damaged)
        line = ConsoleTexts::TemplatesDamaged.arg(FModel.FileName(), FModel.Problem());
    else if (!FModel.DamagedKeptAs().isEmpty())
        line = ConsoleTexts::TemplatesDamagedKept.arg(FModel.DamagedKeptAs());
    else if (items.isEmpty() && FModel.State() != TReplyTemplates::TState::NotRead)
        line = ConsoleTexts::TemplatesNone;
    // Starts from the group's palette each time, so the red of a damaged file does not stay once
    // the list has been saved.
    QPalette palette = GroupTemplates->palette();
    if (damaged)
        palette.setColor(QPalette::WindowText, QColor(160, 0, 0));
    LabelTemplates->setPalette(palette);
    LabelTemplates->setText(line);
    ShowEditorButtons();
}

void TReplyTemplatesView::ShowEditorButtons()
{
    // Until the file has been read, a change would write over templates not yet seen.
    const bool read = FModel.State() != TReplyTemplates::TState::NotRead;
    const int row = SelectedRow();
    const int count = int(FModel.Items().size());
    // A row counts as selected only when it lies inside the list.
    const bool selected = row >= 0 && row < count;
    const QString text = MemoTemplate->toPlainText();
    const bool hasText = !text.trimmed().isEmpty();
    ButtonTemplateAdd->setEnabled(read && hasText);
    // Because of the && order, Items()[row] is reached only when selected holds. Change is offered
    // only when the memo differs from the stored template.
    ButtonTemplateChange->setEnabled(read && selected && hasText && text != FModel.Items()[row]);
    ButtonTemplateRemove->setEnabled(read && selected);
    ButtonTemplateUp->setEnabled(read && selected && row > 0);
    ButtonTemplateDown->setEnabled(read && selected && row < count - 1);
    // Disabling the group disables every control in it until the model has been read.
    GroupTemplates->setEnabled(read);
}
