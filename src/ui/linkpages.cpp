#include "pagehost.h"

namespace Ui {

PageWidget *makeQuotaPage(PageHost &)
{
    return nullptr;
}

PageWidget *makeAdslPage(PageHost &)
{
    return nullptr;
}

PageWidget *makeMiscPage(PageHost &)
{
    return nullptr;
}

} // namespace Ui
