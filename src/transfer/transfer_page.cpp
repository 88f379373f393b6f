#include "transfer/transfer_page.h"

namespace transfer {

TransferPage::TransferPage(const TransferControls& controls, platform::Files& files,
                           platform::Dialogs& dialogs, QObject* parent)
    : QObject(parent), controls_(controls), files_(files), dialogs_(dialogs) {}

TransferPage::~TransferPage() = default;

} // namespace transfer
