#include "pagehost.h"
#include "ui/adslpage.h"
#include "ui/quotapage.h"

namespace Ui {

PageWidget *makeQuotaPage(PageHost &host)
{
    return new QuotaPage(host);
}

PageWidget *makeAdslPage(PageHost &host)
{
    return new AdslPage(host);
}

PageWidget *makeMiscPage(PageHost &)
{
    return nullptr;
}

} // namespace Ui
