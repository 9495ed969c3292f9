/*
 * Keeps one process-wide answerer behind AskQuestion; the installed one asks with a Yes/No box
 * modal to its window.
 */
#include "kit/QuestionBox.h"

#include "platform/Guard.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace {
TQuestionPresenter &Presenter()
{
    // It is built on first use and starts empty, so AskQuestion answers no until an answerer is
    // installed.
    static TQuestionPresenter presenter;
    return presenter;
}
} // namespace

TQuestionPresenter SetQuestionPresenter(TQuestionPresenter presenter)
{
    // std::exchange hands back the old answerer, so a caller can put it back afterwards.
    return std::exchange(Presenter(), std::move(presenter));
}

bool AskQuestion(const QString &text)
{
    return Presenter() && Presenter()(text);
}

void InstallQuestionBoxPresenter()
{
    SetQuestionPresenter([](const QString &text) {
        QMessageBox box(QMessageBox::Question, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::No);
        box.setTextFormat(Qt::PlainText);
        // As the error boxes: the tray and its menu stay usable, the timers go on.
        box.setWindowModality(Qt::WindowModal);
        return box.exec() == QMessageBox::Yes;
    });
}
