// The reply templates' model on its own, without a window: the file's text read line by line with
// its two escapes, written back so that it reads the same, and each change of the list written
// whole or not at all. The edges of the parser and the edits the editor's buttons never make
// (an index past either end) are shown here; what the administrator sees is in the console's
// own tests.
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"

#include "console/ConsoleTexts.h"
#include "console/ReplyTemplates.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QString BadBackslash(int line)
{
    return ConsoleTexts::TemplatesBadBackslash.arg(line);
}

const char *Name(TReplyTemplates::TState state)
{
    switch (state) {
    case TReplyTemplates::TState::NotRead: return "NotRead";
    case TReplyTemplates::TState::Missing: return "Missing";
    case TReplyTemplates::TState::Read: return "Read";
    case TReplyTemplates::TState::Damaged: return "Damaged";
    }
    return "?";
}

class ReplyTemplatesModelTest : public ::testing::Test {
protected:
    QString File() const { return Dir.path() + u"/ZeltaroTemplates.txt"_s; }

    QTemporaryDir Dir;
};

} // namespace

// Line by line: empty lines hold nothing, "\n" and "\\" are the only escapes, and one bad escape
// anywhere gives no templates at all, with the line it is on (empty lines counted).
TEST(ReplyTemplatesParseTest, EachLineIsATemplateWithItsEscapes)
{
    const struct {
        const char *Name;
        QString Text;
        QStringList Templates;
        QString Problem;
    } cases[] = {
        {"an empty text", u""_s, {}, {}},
        {"only line breaks", u"\r\n\n\r\n"_s, {}, {}},
        {"CR LF lines", u"Первый\r\nВторой\r\n"_s, {u"Первый"_s, u"Второй"_s}, {}},
        {"LF lines, the last one unended", u"a\nb"_s, {u"a"_s, u"b"_s}, {}},
        {"empty lines between and around", u"\r\n\r\na\r\n\r\n\nb\r\n\r\n"_s, {u"a"_s, u"b"_s}, {}},
        {"a line of blanks is not an empty line", u"   \r\n"_s, {u"   "_s}, {}},
        {"a lone CR is a character of its line", u"a\rb\r\n"_s, {u"a\rb"_s}, {}},
        {"a line break", u"\\n"_s, {u"\n"_s}, {}},
        {"two line breaks", u"a\\n\\nb"_s, {u"a\n\nb"_s}, {}},
        {"a backslash", u"C:\\\\new"_s, {u"C:\\new"_s}, {}},
        {"a backslash before an n", u"\\\\n"_s, {u"\\n"_s}, {}},
        {"a backslash before a line break", u"\\\\\\n"_s, {u"\\\n"_s}, {}},
        {"a backslash at the end", u"end\\\\"_s, {u"end\\"_s}, {}},
        {"an unknown escape", u"a\\t"_s, {}, BadBackslash(1)},
        {"a capital N", u"a\\N"_s, {}, BadBackslash(1)},
        {"a lone backslash at the end of a line", u"a\\"_s, {}, BadBackslash(1)},
        {"a lone backslash before the line break", u"a\\\r\nb"_s, {}, BadBackslash(1)},
        {"a line of one backslash", u"\\"_s, {}, BadBackslash(1)},
        {"empty lines count", u"ok\r\n\r\nbad \\x"_s, {}, BadBackslash(3)},
        {"good lines around a bad one give nothing", u"one\r\ntwo \\q\r\nthree\r\n"_s, {}, BadBackslash(2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TReplyTemplatesParse parse = ParseReplyTemplates(c.Text);
        EXPECT_EQ(parse.Templates, c.Templates);
        EXPECT_EQ(parse.Problem, c.Problem);
    }
}

// What the console writes is one line per template, CR LF after each; read again it gives the
// same templates, every line break (CR LF, CR or LF) an LF.
TEST(ReplyTemplatesParseTest, WrittenTextReadsBackTheSameTemplates)
{
    const struct {
        const char *Name;
        QStringList Templates;
        QString Text;
        QStringList ReadBack;
    } cases[] = {
        {"no templates", {}, u""_s, {}},
        {"plain text", {u"Здравствуйте"_s, u"Tab\tand & «»"_s}, u"Здравствуйте\r\nTab\tand & «»\r\n"_s, {}},
        {"each kind of line break",
         {u"a\r\nb"_s, u"c\rd"_s, u"e\nf"_s},
         u"a\\nb\r\nc\\nd\r\ne\\nf\r\n"_s,
         {u"a\nb"_s, u"c\nd"_s, u"e\nf"_s}},
        {"CR LF then a lone CR", {u"\r\n\r"_s}, u"\\n\\n\r\n"_s, {u"\n\n"_s}},
        {"only a line break", {u"\n"_s}, u"\\n\r\n"_s, {}},
        {"backslashes", {u"C:\\new"_s, u"end\\"_s}, u"C:\\\\new\r\nend\\\\\r\n"_s, {}},
        {"a typed \\n", {u"say \\n"_s}, u"say \\\\n\r\n"_s, {}},
        {"a backslash before a line break", {u"\\\r\nx"_s}, u"\\\\\\nx\r\n"_s, {u"\\\nx"_s}},
        {"line breaks at both ends", {u"\n  indented\n\n"_s}, u"\\n  indented\\n\\n\r\n"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString text = ReplyTemplatesText(c.Templates);
        EXPECT_EQ(text, c.Text);
        const TReplyTemplatesParse parse = ParseReplyTemplates(text);
        EXPECT_EQ(parse.Problem, QString());
        EXPECT_EQ(parse.Templates, c.ReadBack.isEmpty() ? c.Templates : c.ReadBack);
    }
}

// Reading the file: a missing one is an empty list and stays missing; an empty one is read; a
// file with a byte-order mark is read as the mark says; what cannot be read at all (a folder in
// its place) is damaged, with the reason.
TEST_F(ReplyTemplatesModelTest, ReadTellsAMissingAnEmptyAMarkedAndAnUnreadableFile)
{
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray marked = utf16.encode(u"Привет\\nмир\r\nПока\r\n"_s);
    const struct {
        const char *Name;
        std::function<void(const QString &)> Plant;
        TReplyTemplates::TState State;
        QStringList Items;
        bool Problem;
    } cases[] = {
        {"no file", [](const QString &) {}, TReplyTemplates::TState::Missing, {}, false},
        {"an empty file", [](const QString &file) { PlantFile(file, {}); }, TReplyTemplates::TState::Read, {}, false},
        {"UTF-16 with its mark", [&](const QString &file) { PlantFile(file, marked); }, TReplyTemplates::TState::Read,
         {u"Привет\nмир"_s, u"Пока"_s}, false},
        {"a folder in its place", [](const QString &file) { QDir().mkpath(file); }, TReplyTemplates::TState::Damaged, {},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Dir.path()).removeRecursively();
        QDir().mkpath(Dir.path());
        c.Plant(File());
        const QStringList before = QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        TReplyTemplates model;
        model.Read(File());

        EXPECT_STREQ(Name(model.State()), Name(c.State));
        EXPECT_EQ(model.Items(), c.Items);
        EXPECT_EQ(model.FileName(), File());
        EXPECT_EQ(model.Problem().isEmpty(), !c.Problem) << model.Problem().toStdString();
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before) << "reading wrote a file";
    }
}

// A second reading starts afresh: the reason and the kept copy of an earlier damaged file do not
// carry over to a sound one.
TEST_F(ReplyTemplatesModelTest, ASecondReadingForgetsTheFirst)
{
    PlantFile(File(), "bad \\q\r\n");
    TReplyTemplates model;
    model.Read(File());
    ASSERT_EQ(model.State(), TReplyTemplates::TState::Damaged);
    model.Add(u"Новый"_s);
    ASSERT_FALSE(model.DamagedKeptAs().isEmpty());

    PlantFile(File(), "Другой\r\n");
    model.Read(File());
    EXPECT_EQ(model.State(), TReplyTemplates::TState::Read);
    EXPECT_EQ(model.Items(), QStringList{u"Другой"_s});
    EXPECT_EQ(model.Problem(), QString());
    EXPECT_EQ(model.DamagedKeptAs(), QString());
}

// Each change writes the whole new list, or, when it is refused or goes past either end, writes
// nothing: the file, planted in a form the console never writes (LF line ends), shows whether it
// was written.
TEST_F(ReplyTemplatesModelTest, EachChangeWritesTheWholeListOrNothing)
{
    const QByteArray planted = "Первый\nВторой\nТретий";
    const QStringList three{u"Первый"_s, u"Второй"_s, u"Третий"_s};
    using TModel = TReplyTemplates;
    const struct {
        const char *Name;
        std::function<void(TModel &)> Change;
        std::optional<QStringList> Written;   // nothing: neither the list nor the file changes
        QString Refusal;                      // the message of the exception it raises
    } cases[] = {
        {"add", [](TModel &m) { m.Add(u"Четвёртый"_s); }, QStringList{three[0], three[1], three[2], u"Четвёртый"_s}, {}},
        {"add with CR LF", [](TModel &m) { m.Add(u"a\r\nb\rc"_s); }, QStringList{three[0], three[1], three[2], u"a\nb\nc"_s}, {}},
        {"add blanks", [](TModel &m) { m.Add(u" \r\n\t "_s); }, std::nullopt, ConsoleTexts::TemplateEmpty},
        {"change", [](TModel &m) { m.Change(1, u"Другой"_s); }, QStringList{three[0], u"Другой"_s, three[2]}, {}},
        {"change to nothing", [](TModel &m) { m.Change(0, QString()); }, std::nullopt, ConsoleTexts::TemplateEmpty},
        {"change past the end", [](TModel &m) { m.Change(3, u"x"_s); }, std::nullopt, {}},
        {"change before the start", [](TModel &m) { m.Change(-1, u"x"_s); }, std::nullopt, {}},
        {"remove the first", [](TModel &m) { m.Remove(0); }, QStringList{three[1], three[2]}, {}},
        {"remove past the end", [](TModel &m) { m.Remove(3); }, std::nullopt, {}},
        {"remove before the start", [](TModel &m) { m.Remove(-1); }, std::nullopt, {}},
        {"move the first down", [](TModel &m) { m.Move(0, +1); }, QStringList{three[1], three[0], three[2]}, {}},
        {"move the last up", [](TModel &m) { m.Move(2, -1); }, QStringList{three[0], three[2], three[1]}, {}},
        {"move the first up", [](TModel &m) { m.Move(0, -1); }, std::nullopt, {}},
        {"move the last down", [](TModel &m) { m.Move(2, +1); }, std::nullopt, {}},
        {"move one past the end", [](TModel &m) { m.Move(3, -1); }, std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        PlantFile(File(), planted);
        TModel model;
        model.Read(File());
        ASSERT_EQ(model.Items(), three);

        QString refusal;
        try {
            c.Change(model);
        } catch (const Exception &error) {
            refusal = error.Message();
        }

        EXPECT_EQ(refusal, c.Refusal);
        EXPECT_EQ(model.Items(), c.Written.value_or(three));
        EXPECT_EQ(FileBytes(File()), c.Written ? ReplyTemplatesText(*c.Written).toUtf8() : planted);
        // The list holds what the file gives back.
        TModel fresh;
        fresh.Read(File());
        EXPECT_EQ(fresh.Items(), model.Items());
    }
}

// A damaged file is copied, byte for byte, to a name of its own beside it before the first change
// writes the new list: the name keeps the file's suffix, and one that is taken is passed over.
// Later changes keep nothing more.
TEST_F(ReplyTemplatesModelTest, ADamagedFileIsKeptOnceUnderAFreeName)
{
    const QByteArray damaged = "Привет \\q\r\n";
    const struct {
        const char *Name;
        QString File;
        QStringList Taken;
        QString Kept;
    } cases[] = {
        {"with a suffix", u"ZeltaroTemplates.txt"_s, {}, u"ZeltaroTemplates.damaged.txt"_s},
        {"without a suffix", u"templates"_s, {}, u"templates.damaged"_s},
        {"with dots in its name", u"my.templates.txt"_s, {}, u"my.templates.damaged.txt"_s},
        {"with the first names taken", u"t.txt"_s, {u"t.damaged.txt"_s, u"t.damaged-2.txt"_s}, u"t.damaged-3.txt"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = Dir.path() + u'/' + QString::fromLatin1(c.Name).replace(u' ', u'-') + u'/';
        const QString file = folder + c.File;
        PlantFile(file, damaged);
        for (const QString &taken : c.Taken)
            PlantFile(folder + taken, "earlier");

        TReplyTemplates model;
        model.Read(file);
        ASSERT_EQ(model.State(), TReplyTemplates::TState::Damaged);
        EXPECT_EQ(model.DamagedKeptAs(), QString());
        model.Add(u"Новый"_s);

        EXPECT_EQ(model.DamagedKeptAs(), folder + c.Kept);
        EXPECT_EQ(FileBytes(folder + c.Kept), damaged);
        EXPECT_EQ(FileBytes(file), "Новый\r\n"_ba);
        EXPECT_EQ(model.State(), TReplyTemplates::TState::Read);
        for (const QString &taken : c.Taken)
            EXPECT_EQ(FileBytes(folder + taken), "earlier"_ba);

        const QStringList entries = QDir(folder).entryList(QDir::Files);
        model.Add(u"Второй"_s);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), entries) << "a second change kept another copy";
        EXPECT_EQ(FileBytes(folder + c.Kept), damaged);
    }
}

// What cannot be read cannot be kept, and is then not replaced either: the change is refused and
// the list stays empty and damaged.
TEST_F(ReplyTemplatesModelTest, AFileThatCannotBeKeptIsNotReplaced)
{
    QDir().mkpath(File());
    QDir().mkpath(File() + u"/inside"_s);
    TReplyTemplates model;
    model.Read(File());
    ASSERT_EQ(model.State(), TReplyTemplates::TState::Damaged);

    EXPECT_THROW(model.Add(u"Новый"_s), EInOutError);

    EXPECT_EQ(model.State(), TReplyTemplates::TState::Damaged);
    EXPECT_TRUE(model.Items().isEmpty());
    EXPECT_EQ(model.DamagedKeptAs(), QString());
    EXPECT_TRUE(QFileInfo(File()).isDir());
    EXPECT_TRUE(QFileInfo::exists(File() + u"/inside"_s));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QFileInfo(File()).fileName()});
}
