// One place where the program's windows join the window-opener registry.
// A window of a later subsystem adds one assignment here (see the registry's
// header); the menus find it by the non-empty entry.
#include "app/u_register_openers.h"

#include "admin/fm_customeredit.h"
#include "admin/fm_journal.h"
#include "admin/fr_object_graphics.h"
#include "admin/fr_object_service.h"
#include "admin/fr_object_sticker.h"
#include "admin/fm_object_edit.h"
#include "admin/fm_users_edit.h"
#include "admin/fm_velin.h"
#include "admin/fr_object_central.h"
#include "admin/fr_object_gsm.h"
#include "comm/u_comm_device_link.h"
#include "comm/u_http_export.h"

#include "core/app/u_main.h"
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_model_db.h"
#include "core/util/u_general_utils.h"
#include "lab/dm_cv.h"
#include "lab/fm_address_book.h"
#include "lab/fm_kvk.h"
#include "lab/fm_orders.h"
#include "lab/fr_object_calibration.h"
#include "lab/fr_object_kvk.h"
#include "lab/fr_object_validation.h"
#include "printing/dm_print.h"
#include "printing/fm_group_print.h"
#include "printing/fm_object_action.h"
#include "printing/fm_print_export.h"
#include "printing/fm_user_reports.h"
#include "printing/u_object_label_preview.h"
#include "views/datawin/fm_object_list.h"
#include "views/main/fm_about.h"
#include "views/browse/fm_object_search.h"
#include "views/diag/fm_box_alarm_report.h"
#include "views/diag/fm_object_diagnostic.h"
#include "views/documents/fm_documents.h"
#include "views/documents/fr_object_document.h"
#include "views/gps/fm_gps_journal.h"
#include "views/main/fm_main.h"
#include "views/openers/u_window_openers.h"
#include "views/tiles/fm_freezer_time.h"
#include "views/tiles/u_grcustomer.h"
#include "views/transport/fm_object_chart_by_pkj.h"
#include "views/transport/fm_object_service_tool.h"
#include "views/transport/fm_protocol_storage.h"
#include "views/update/u_program_update.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>

void RegisterWindowOpeners()
{
    TqorWindowOpeners& o = WindowOpeners();

    o.UsersEdit = [](QWidget* parent, bool restricted) {
        TfrmUsersEdit dlg(MainDataModule, parent);
        if (restricted) {
            dlg.aInsert->setEnabled(false);
            for (QWidget* w : std::initializer_list<QWidget*>{dlg.clbRights, dlg.clbLocations, dlg.lRights,
                                                              dlg.lLocations})
                w->setVisible(false);
        }
        dlg.exec();
    };

    // The journal browser; afterwards a user who logged in for it alone is logged out.
    const auto openJournal = [](QWidget* parent, TqorObject* object, TqorLocationBase* location, int mode) {
        if (!MainDataModule || !MainDataModule->ActualCustomer)
            return;
        TfrmJournal::Hooks().Print = WindowOpeners().PrintParams;
        TfrmJournal::Hooks().PrintExport = WindowOpeners().PrintExport;
        {
            TfrmJournal w(MainDataModule, location, object, parent);
            w.FJournalMode = mode;
            w.exec();
        }
        if (!MainDataModule->ActualUser.Permanent)
            MainDataModule->CheckOutUser();
    };
    o.Journal = [openJournal](QWidget* parent) { openJournal(parent, nullptr, nullptr, 0); };
    o.ObjectJournal = openJournal;

    o.FreezerTime = [](QWidget* parent, TqorObject* object) {
        TfrmFreezerTime w([] { return NewCommDeviceLink(); }, parent);
        w.Setup(object);
        w.exec();
    };

    o.ObjectData = [](QWidget* parent, TqorObject* object, TqorLocationBase* location, const QDateTime& from,
                      const QDateTime& to) {
        TfrmObjectList w(parent, location, object);
        if (from.isValid() && to.isValid())
            w.ShowChart(from, to);
        w.exec();
    };

    // "Tisk": mass prints, labels and cards, user reports of the current customer.
    const auto modelCustomer = []() -> TqorCustomer* {
        return MainDataModule && MainDataModule->ActualCustomer ? MainDataModule->ActualCustomer->ModelCustomer()
                                                                : nullptr;
    };
    o.PrintAll = [modelCustomer](QWidget* parent) {
        TfrmGroupPrint w(modelCustomer(), parent);
        w.SetEditMode(false);
        w.exec();
    };
    o.PrintCard = [modelCustomer](QWidget* parent) {
        TfrmObjectAction w(parent);
        w.Initialize(modelCustomer());
        w.exec();
    };
    o.UserReports = [modelCustomer](QWidget* parent) {
        TfrmUserReports w(modelCustomer(), parent);
        w.exec();
    };

    // Kinds that the printing module does not show itself are prepared and
    // shown here.
    o.PrintParams = [](QWidget* parent, TqorParamList& params) {
        if (!dmPrint)
            return;
        dmPrint->AddNewTask(&params, true);
        const int kind = params.GetMainPrintType();
        if (kind != mptObjectData && kind != mptObjects && kind != mptStorageProtocol && kind > 0 && kind < 12) {
            dmPrint->frxMain.PrepareReport();
            dmPrint->frxMain.ShowPreparedReport(parent);
        }
    };
    o.PrintExport = [](QWidget*, TqorParamList& params) {
        TPrintExport dlg;
        dlg.SetParams(&params);
        dlg.exec();
    };

    // The tile menu's "Nastavení", the control-room grid (page 2, "Velín")
    // and the browse view's plan grid (page 1) open the object editor here.
    o.ObjectEdit = [](QWidget* parent, TqorObject* object, TqorLocationBase* location, int page) {
        TfrmObjectEdit w(parent, location, object);
        if (page != TfrmObjectEdit::pageInfo)
            w.SetActivePage(page);
        w.exec();
    };

    // The object editor's plan page "Plán KVK".
    RegisterObjectKvkPage();
    // Its page "Kalibrace" (shown with the service right).
    RegisterObjectCalibrationPage();
    // Its page "Validace" (shown with the service right).
    RegisterObjectValidationPage();

    // The object editor's pages "GSM && Email" and "Velín"; the test SMS
    // goes to the gateway the configuration names.
    TfrObjectGsm::Register();
    TfrObjectCentral::Register();
    TfrObjectGsm::Hooks().GatewayBaseUrl = [] {
        TqorConfigFile* cfg = TavrinApp ? TavrinApp->ConfigFile() : nullptr;
        return cfg ? GatewayUrlFromConfigFile(cfg->FileName()) : QString();
    };

    // "Velín - stav": the control-room hand-over of every configured customer.
    o.ControlRoomState = [](QWidget* parent) {
        if (!TavrinApp || !TavrinApp->Customers)
            return;
        TfrmVelin w(parent);
        if (WindowOpeners().ObjectEdit)
            w.OpenObject = [](QWidget* p, TqorObject* object) {
                if (WindowOpeners().ObjectEdit)
                    WindowOpeners().ObjectEdit(p, object, object->Location(), TfrmObjectEdit::pageCentral);
            };
        w.LoadCustomers(TavrinApp->Customers, 0);
        w.exec();
        w.Close();
    };

    // "Nastavení zákazníka" (and the customer buttons' "Údaje o zákazníkovi");
    // afterwards a user who logged in for it alone is logged out.
    o.CustomerEdit = [](QWidget* parent, TqorCustomer* customer) {
        if (!customer || !MainDataModule)
            return;
        {
            TfrmCustomerEdit w(parent, customer, cetCustomer);
            frmCustomerEdit = &w;
            w.PickAddress = [](QWidget* p, RAddressChoice& choice) {
                if (!CreateDmCV())
                    return false;
                TAddressBook book(p);
                book.SetFormFlags(ffSelect);
                if (book.exec() != QDialog::Accepted || book.FSelectedAddressId < 0)
                    return false;
                auto row = [](TqorDataSet* ds) {
                    QVariantMap m;
                    if (ds && ds->Active() && ds->RecNo() >= 0 && !ds->Eof())
                        for (int i = 0; i < ds->FieldCount(); ++i)
                            m.insert(ds->FieldDef(i).Name, ds->Fields(i).Value());
                    return m;
                };
                choice.Statutory = row(dmCV->tbAddressBookM);
                choice.Department = row(dmCV->tbAddressBookD);
                return true;
            };
            w.AfterSave = [parent] {
                if (GrCustomer)
                    GrCustomer->LocationRefresSetup();
                if (auto* m = qobject_cast<TfrmMain*>(parent ? parent->window() : nullptr))
                    m->SetScheme();
            };
            if (TqorConfigFile* cfg = TavrinApp ? TavrinApp->ConfigFile() : nullptr) {
                // The box-import test goes over plain HTTP to the service host.
                QString base = ServiceApiBaseUrl(cfg->FileName());
                base.replace(QStringLiteral("https://"), QStringLiteral("http://"));
                w.ServiceHttpBase = base;
            }
            w.exec();
            frmCustomerEdit = nullptr;
        }
        if (MainDataModule && !MainDataModule->ActualUser.Permanent)
            MainDataModule->CheckOutUser();
    };

    // "Servis" / "Objednávky" and "KVK": the laboratory's orders and their plans.
    o.Orders = [](QWidget* parent) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        if (!c || !c->ModelCustomer() || !CreateDmCV())
            return;
        TfmOrders w(c->ModelCustomer(), parent);
        w.exec();
    };
    o.KVK = [](QWidget* parent) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        if (!c || !c->ModelCustomer() || !CreateDmCV())
            return;
        TfrmKVK w(c->ModelCustomer(), parent);
        w.exec();
    };

    // Pages of the object editor: object elements, tile graphics, label
    // (its preview made by the printing module) and documents.
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsService"), MakeObjectServicePage);
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsGraphics"), MakeObjectGraphicsPage);
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsDocuments"), MakeObjectDocumentsPage);
    TfrmObjectEdit::RegisterPage(QStringLiteral("tsSticker"), [](TfrmObjectEdit& e, QWidget* page, QGroupBox* box) {
        return MakeObjectStickerPage(e, page, box, [](TqorObject* o, QWidget* parent) -> std::unique_ptr<IqorLabelPreview> {
            return std::make_unique<TqorLabelPreviewOf<TqorObjectLabelPreview>>(
                std::make_unique<TqorObjectLabelPreview>(dmPrint, o, parent));
        });
    });

    // "Servis" / "Adresář": the address book, picking allowed.
    o.AddressBook = [](QWidget* parent) {
        if (!CreateDmCV())
            return;
        TAddressBook w(parent);
        w.SetFormFlags(ffSelect);
        w.exec();
    };

    o.ObjectSearch = [](QWidget* parent) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        TfmObjectSearch dlg(c ? c->ModelCustomer() : nullptr, parent);
        dlg.exec();
    };

    // Object diagnostics and the box alarm report over the current customer.
    o.ObjectDiagnostic = [](QWidget* parent) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        if (!c || !c->ModelCustomer())
            return;
        TfmObjectDiagnostic w(parent, c->ModelCustomer());
        w.exec();
    };
    o.BoxAlarmReport = [](QWidget* parent) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        if (!c || !c->ModelCustomer())
            return;
        TfrmBoxAlarmReport w(parent, c->ModelCustomer());
        w.exec();
    };

    // The transport boxes of the box customer: data by trip order, the service chart.
    o.ObjectChartPKJ = [](QWidget* parent, QString& serial, QDateTime& from, QDateTime& to) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        return c && c->ModelCustomer() && RunObjectChartPKJ(parent, c->ModelCustomer(), serial, from, to);
    };
    o.BoxServiceTool = [](QWidget* parent) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        if (!c || !c->ModelCustomer())
            return;
        TfrmObjectServiceTool w(parent, c->ModelCustomer());
        w.exec();
    };

    // Ctrl held: the older, resampled form.
    o.ProtocolStorage = [](QWidget* parent, bool alternate) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        if (!c || !c->ModelCustomer())
            return;
        MakeProtocolStorage(parent, c->ModelCustomer(), alternate)->exec();
    };

    // Documents of the whole customer, and the service request of an object
    // switched off for service.
    o.Documents = [](QWidget* parent) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        if (!c || !c->ModelCustomer())
            return;
        Tfrm_Documents w(parent, c->ModelCustomer());
        w.exec();
    };
    o.ServiceRequest = [](QWidget* parent, TqorObject* object) {
        IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
        if (!c || !c->ModelCustomer() || !object)
            return;
        TqorCustomer* customer = c->ModelCustomer();
        TframeObjectDocument frame(parent, customer);
        frame.SetDatabase(customer->DbMain()->ServerConnectionName(customer->ci));
        frame.SetQorObject(object);
        frame.AddDocument(dctService);
    };

    // The GPS journal of a tile's object, maximised.
    o.GpsJournal = [](QWidget* parent, TqorObject* object) {
        TfrmGPSJournal w(parent);
        w.AddParam(object);
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
        w.exec();
    };

    o.About = [](QWidget* parent) {
        TfmAboutInfo info;
        info.VersionText = GetFileVersionText();
        if (IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr) {
            info.CustomerId = c->CustomerId();
            info.ClientId = c->ClientId();
        }
        if (TqorConfigFile* cfg = TavrinApp ? TavrinApp->ConfigFile() : nullptr) {
            info.ConfigFile = cfg->FileName();
            info.EnvTavrinix = cfg->EnvTavrinix();
            info.LogFolder = cfg->TempStorage();
        }
        TfmAbout dlg(info, parent);
        dlg.exec();
    };

    // The update component belongs to the main window.
    o.ProgramUpdate = [](QWidget* parent) {
        if (auto* w = qobject_cast<TfrmMain*>(parent ? parent->window() : nullptr))
            w->ProgramUpdate()->aProgramUpdateExecute(w);
    };
}
