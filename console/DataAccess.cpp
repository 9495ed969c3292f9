/*
 * Returns the data module in use, raising when none has been set.
 */
#include "console/DataAccess.h"

#include "console/ConsoleTexts.h"
#include "platform/Exception.h"

TDM &TDataAccess::Data() const
{
    if (FDM == nullptr)
        throw Exception(ConsoleTexts::NoDataModule);
    return *FDM;
}
