/*
 * Builds the quota, ADSL and misc pages for a given host and hands each out as a PageWidget.
 */
#include "pagehost.h"
#include "ui/adslpage.h"
#include "ui/miscpage.h"
#include "ui/quotapage.h"

namespace Ui {

PageWidget *makeQuotaPage(PageHost &host) {
    return new QuotaPage(host);
}

PageWidget *makeAdslPage(PageHost &host) {
    return new AdslPage(host);
}

PageWidget *makeMiscPage(PageHost &host) {
    return new MiscPage(host);
}

} // namespace Ui
