/*
 * Parses a remote set-up text and offers its V fields as radio buttons. InitRemSetup collects the
 * options in a local list and publishes them in ARemSetup when the whole text has been read. The
 * position of an option serves as its id and as the id of its button, which is how Chosen gets
 * from the checked button back to the option.
 */
#include "views/tiles/fm_rem_setup.h"

#include "core/base/u_logging.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A number of a D, M or E field; -1 when it is none.
int NumberOr(const QString& text)
{
    // An absent part arrives as an empty text and gives -1 too, so a bad D, M or E field does not
    // make InitRemSetup fail, unlike a bad V field.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

}  // namespace

TfmRemSetupSelection::TfmRemSetupSelection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmRemSetupSelection"));
    setWindowTitle(QString::fromUtf8("Výběr možnosti"));
    auto* lay = new QVBoxLayout(this);
    rgText = new QGroupBox(QString::fromUtf8(" Výběr možnosti "), this);
    rgText->setObjectName(QStringLiteral("rgText"));
    rgText->setMinimumWidth(260);
    FItems = new QVBoxLayout(rgText);
    FGroup = new QButtonGroup(this);
    lay->addWidget(rgText);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* back = buttons->addButton(QString::fromUtf8("Zpět"), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("btnBack"));
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

// Meant for one call per dialog, since buttons of an earlier call are not removed. On failure
// ARemSetup and the buttons stay as they were, but FRemSetup and the numbers read so far are
// already set.
bool TfmRemSetupSelection::InitRemSetup(const QString& remsetup)
{
    FRemSetup = remsetup;
    std::vector<RRemSetup> options;
    for (const QString& field : remsetup.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = field.split(u'=', Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.first().isEmpty())
            continue;
        // The first letter decides the kind, in either case, so "d=2" and "D=2" both set the
        // datalogger.
        const QChar kind = parts.first().at(0).toUpper();
        if (kind == u'D')
            FDatalogger = NumberOr(parts.value(1));
        else if (kind == u'M')
            FModul = NumberOr(parts.value(1));
        else if (kind == u'E')
            FElement = NumberOr(parts.value(1));
        else if (kind == u'V') {
            // "V=$1F=Text" is read as hexadecimal 31 and "V=31=Text" as decimal 31; a missing
            // value or a lone "$" is no number and ends the reading.
            const QString valueText = parts.value(1);
            bool ok = false;
            const int v = valueText.startsWith(u'$') ? valueText.mid(1).toInt(&ok, 16) : valueText.toInt(&ok, 10);
            if (!ok) {
                AppLog(QStringLiteral("Vzdálené nastavení \"%1\": hodnota \"%2\" není celé číslo").arg(remsetup, valueText),
                       ltError);
                return false;
            }
            RRemSetup r;
            r.id = quint32(options.size());
            r.text = parts.value(2);
            // The length includes the "$": "$1F" has three characters and gives one byte, "$001F"
            // has five and gives two, though the value is the same.
            r.bytes = valueText.size() == 3 ? 1 : 2;
            r.value = quint16(v);
            options.push_back(r);
        }
    }
    ARemSetup = std::move(options);
    for (const RRemSetup& r : ARemSetup) {
        auto* b = new QRadioButton(r.text, rgText);
        FGroup->addButton(b, int(r.id));
        FItems->addWidget(b);
    }
    // The first option is checked in advance, so Chosen returns null only when the text held no V
    // field.
    if (QAbstractButton* first = FGroup->button(0))
        first->setChecked(true);
    return true;
}

// The pointer leads into ARemSetup and is valid as long as the dialog and that list are unchanged.
const RRemSetup* TfmRemSetupSelection::Chosen() const
{
    const int id = FGroup->checkedId();
    return id >= 0 && size_t(id) < ARemSetup.size() ? &ARemSetup[size_t(id)] : nullptr;
}
