#pragma once
// Installs the error presenter of the running program: a critical message box captioned with the
// application title, with an OK button, modal to the active window only (the tray icon and its
// menu stay usable).
void InstallMessageBoxPresenter();
