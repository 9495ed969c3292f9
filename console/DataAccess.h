#pragma once
// The data module as the activities reach it: none until start-up puts the owner's module to
// use, none again once the program's end has let go of it.
class TDM;

class TDataAccess {
public:
    // The module in use, or null.
    TDM *Module() const { return FDM; }
    // The module in use for an operation that needs the database; raises when start-up stopped
    // before putting one to use.
    TDM &Data() const;
    void Use(TDM *dm) { FDM = dm; }

private:
    TDM *FDM = nullptr;
};
