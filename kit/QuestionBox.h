#pragma once
// A yes/no question put to the administrator before something that cannot be taken back. The
// running program asks with a message box; tests install an answerer (nothing modal runs).
#include <QString>
#include <functional>

// text -> the answer (true: yes)
using TQuestionPresenter = std::function<bool(const QString &)>;

// Installs the answerer; returns the previous one.
TQuestionPresenter SetQuestionPresenter(TQuestionPresenter presenter);
// Asks, captioned with the application title; No is the default, so Enter pressed by habit
// answers no. Without an answerer installed the answer is no.
bool AskQuestion(const QString &text);
// Installs the answerer of the running program: a question box modal to the active window.
void InstallQuestionBoxPresenter();
