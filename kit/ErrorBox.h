#pragma once
// Installs the error presenter of the running program: a modal critical message box captioned
// with the application title, with an OK button.
void InstallMessageBoxPresenter();
