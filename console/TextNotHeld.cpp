/*
 * Turns the characters a connection's character set cannot carry into the box's wording. Each of
 * the first twenty is shown in quotes when visible, or else by its U+ code, followed by a count of
 * the rest. The error picks its text by where the text was headed and by the parameter's name.
 */
#include "console/TextNotHeld.h"

#include "console/ConsoleTexts.h"

namespace {

constexpr qsizetype ShownCharacters = 20;
const QString ReplyAuthorParam = QStringLiteral("author");

bool Visible(char32_t character)
{
    if (QChar::isSurrogate(character))
        return false;
    switch (QChar::category(character)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

} // namespace

QString NotHeldCharactersText(const QList<char32_t> &characters)
{
    QStringList shown;
    for (qsizetype i = 0; i < characters.size() && i < ShownCharacters; ++i) {
        const char32_t character = characters[i];
        // An invisible character is padded to four hex digits and upper-cased, so 0xFE0F gives
        // "U+FE0F".
        if (Visible(character))
            shown << QStringLiteral("«") + QString::fromUcs4(&character, 1) + QStringLiteral("»");
        else
            shown << QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
    }
    QString text = shown.join(QStringLiteral(", "));
    // With 25 characters, 20 are listed and the text for the rest gets 5.
    if (characters.size() > ShownCharacters)
        text += ConsoleTexts::MoreCharactersNotHeld.arg(characters.size() - ShownCharacters);
    return text;
}

Exception TextNotHeldError(const ETextNotHeld &error, TNotHeldWhere where)
{
    const QString characters = NotHeldCharactersText(error.Characters());
    QString text;
    // The parameter name is compared ignoring case, so "AUTHOR" also picks the reply-author text.
    if (where == TNotHeldWhere::Announcement)
        text = ConsoleTexts::AnnouncementTextNotHeld;
    else if (error.ParamName().compare(ReplyAuthorParam, Qt::CaseInsensitive) == 0)
        text = ConsoleTexts::ReplyAuthorNotHeld;
    else
        text = ConsoleTexts::ReplyTextNotHeld;
    return Exception(text.arg(error.CharacterSet(), characters));
}
