/*
 * The launch page forwards at once to policy setting or the menu, settles an unknown policy kind
 * from the vehicle information, and hands on the stored storage mode. It also builds the
 * retransmission question, sized by the files in the app's data folder, and its two answers either
 * move on or ask for the popup to be removed.
 */
#include "gui/shell/cwpagelaunch.h"

#include "gui/shell/cwindicator.h"
#include "gui/shell/shellservices.h"
#include "gui/images/shell/shellresources.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/orva.h"
#include "ui_cwpagelaunch.h"
#include "platform/device_paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr qint64 kMegabyte = 1048576;

}  // namespace

CWPageLaunch::CWPageLaunch(QWidget* parent) : IPage(parent), ui(new Ui::CWPageLaunch)
{
    zav::gui::initWidgetResources();
    zav::gui::initShellResources();
    ui->setupUi(this);
    // Set to true only when the size lookup finds nothing; Cancel then moves on instead of
    // removing the popup.
    m_noData = false;
    connect(ui->btnYes, &QPushButton::clicked, this, &CWPageLaunch::retransConfirmed);
    connect(ui->btnNo, &QPushButton::clicked, this, &CWPageLaunch::retransRejected);
    setUpdatesEnabled(false);
}

CWPageLaunch::~CWPageLaunch()
{
    delete ui;
}

void CWPageLaunch::enter(EN_PAGES)
{
    setUpdatesEnabled(true);
    // The request is handled at once (same thread): this page is left and
    // the next one entered before the steps below run.
    goNextPage();

    const int storage = ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::Storage).toInt();
    ShellServices& services = shellServices();
    if (services.policyKind() == kPolicyUnknown) {
        const int kind = policyKindFor(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData).toString());
        // 2 means the setting has fewer than four fields, so the unknown kind is kept rather than
        // guessed.
        if (kind != 2)
            services.setPolicyKind(kind);
    }
    emit setInitStorage(storage);
}

void CWPageLaunch::leave()
{
    setUpdatesEnabled(false);
}

void CWPageLaunch::retranslate()
{
    ui->retranslateUi(this);
    // With RetransData set, the text from the form stays; otherwise the size message is rebuilt in
    // the new language.
    if (!ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::RetransData).toBool())
        setRetransMessage();
}

void CWPageLaunch::goNextPage()
{
    // With no ActiveVehicleInfo stored, the policy-setting page comes next; otherwise the menu
    // does.
    if (ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo).toString().isEmpty())
        emit reqChangePage(PAGE_POLICY_SETTING);
    else
        emit reqChangePage(PAGE_MENU);
}

int CWPageLaunch::policyKindFor(const QString& vehicleInfoData)
{
    const QStringList parts = vehicleInfoData.split(CWIndicator::kVehicleInfoSeparator, Qt::KeepEmptyParts,
                                                    Qt::CaseSensitive);
    if (parts.size() <= 3)
        return 2;
    // Example: a first field of "All" in a four-field text gives 1, and any other first field
    // gives 0.
    return parts.at(0) == QLatin1String("All") ? 1 : 0;
}

void CWPageLaunch::setRetransMessage()
{
    QString size = getUntransmittedDataSize();
    // An empty size means there is no data folder or no file in it.
    if (size.isEmpty()) {
        m_noData = true;
        size = QStringLiteral("0 KB");
    }
    ui->labText->setText(QStringLiteral("<font color=\"white\">") + tr("Untransmitted vehicle data : ") +
                         QStringLiteral("</font><font color=\"yellow\">") + size +
                         QStringLiteral("</font><br/><font color=\"white\">") +
                         tr("Are you sure you want to transfer data?") + QStringLiteral("</font>"));
}

QString CWPageLaunch::retransText() const
{
    return ui->labText->text();
}

QString CWPageLaunch::sizeText(qint64 total)
{
    // Sizes are truncated. Example: 512 bytes give "1 KB", 5000 give "4 KB", exactly 1048576 gives
    // "1,024 KB" (grouping follows the locale), and 3000000 gives "2 MB".
    if (total <= kMegabyte) {
        const qint64 kb = total / 1024;
        if (kb < 1)
            return QStringLiteral("1 KB");
        return QStringLiteral("%L1").arg(kb) + QStringLiteral(" KB");
    }
    return QStringLiteral("%L1").arg(total / kMegabyte) + QStringLiteral(" MB");
}

QString CWPageLaunch::getUntransmittedDataSize()
{
    const QDir folder(QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/data"));
    if (!folder.exists())
        return QString();
    // Hidden files count, symbolic links are skipped, and subfolders are not entered.
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    if (files.isEmpty())
        return QString();
    qint64 total = 0;
    for (const QFileInfo& file : files)
        total += file.size();
    return sizeText(total);
}

void CWPageLaunch::retransConfirmed()
{
    goNextPage();
}

void CWPageLaunch::retransRejected()
{
    // With nothing to send, No also moves on; otherwise it only asks for the popup to be removed.
    if (m_noData)
        goNextPage();
    else
        emit deletePopup();
}

void CWPageLaunch::recvLogFormEventlog(QString text)
{
    emit passEventToMainWin(text);
}
