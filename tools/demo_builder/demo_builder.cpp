/*
 * Builds a demo installation in an SQLite file or a PostgreSQL database and can later refresh it
 * with new readings. Build creates the database and schema, then passes an open connection by name
 * to Fill, which plans the objects, writes the master data and calls FillRecordedData and
 * FillBoxData. Those two read the objects back from the tables, so they must run after the object
 * rows are stored. The Kind constants tie the steps together: object_type stores a kind's name,
 * and KindOfType turns it back into channels for history and live data. Errors travel as
 * exceptions, and Build discards the half-made database before passing them on. FeedOnce works on
 * a finished database through a connection from OpenExisting, while WriteConfig and
 * WriteValidationSamples only write files.
 */
#include "demo_builder.h"

#include "core/db/u_db_connection.h"
#include "core/db/u_db_cache.h"
#include "core/db/u_schema.h"
#include "core/data/u_password.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QXmlStreamWriter>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <exception>

// The demo's background picture of the hardware map (a static library's
// resources are registered by hand).
static void InitDemoResources() { Q_INIT_RESOURCE(demo_builder); }

namespace {

// One measured channel of an object kind.
struct Channel {
    // UTF-8 text, so it has to be read with QString::fromUtf8. It goes into the object element's
    // XML without escaping and must stay free of markup characters.
    const char* Name;
    int ElementType;  // 1 analog, 16 digital
    int ShowType;     // 1 temperature, 3 humidity, 16 door
    int UnitShow;     // unit code: 1 "°C", 7 "% RH", 0 none (states)
    // Centre of the daily curve. Sample adds the swing and the noise to it, and the PostgreSQL
    // history uses the same three numbers as query parameters.
    double Base;
    // Swing to each side of Base, so a base of 5 with an amplitude of 1 runs between 4 and 6
    // before noise is added.
    double Amplitude;  // daily swing
    // Full width of the random band: 0.6 moves a value by at most 0.3 up or down.
    double Noise;
    // Expected in the order CrashMin, AlarmMin, AlarmMax, CrashMax from lowest to highest, because
    // AnalogState tests the outer pair first. Digital channels leave all four at zero and are not
    // checked against them.
    double AlarmMin, AlarmMax, CrashMin, CrashMax;
};

// What an object measures and how often. A channel's position in Channels is its number everywhere
// else: the element's index_id and the history columns value<n> and state<n>. Reordering the list
// therefore changes the meaning of data already stored.
struct Kind {
    // Also written as object_type and looked up again by KindOfType. After a rename, objects in
    // existing databases no longer match and are taken for kLargeRoom.
    const char* Name;
    const char* Description;
    // Minutes between two history rows. Fill stores it in seconds, so 15 becomes 900, and
    // FillRecordedData divides by 60 again.
    int SaveMinutes;
    QList<Channel> Channels;
};

// The analogue ranges of these kinds stay inside their own alarm limits: the fridge temperature
// spans 5 ± 1 ± 0.3, that is 3.7 to 6.3 within 2 to 8. Sampled data thus raises no alarm by
// itself, and FeedOnce has to push chosen objects out of range.
const Kind kFridge{"Lednice", "Chladnička", 15,
                   {{"Teplota", 1, 1, 1, 5.0, 1.0, 0.6, 2, 8, 0, 10}, {"Dveře", 16, 16, 0, 0, 0, 0, 0, 0, 0, 0}}};
// With the full swing and noise the temperature stays between -21.9 and -18.1, inside the alarm
// limits of -25 and -15.
const Kind kFreezer{"Mraznička", "Mraznička", 15,
                    {{"Teplota", 1, 1, 1, -20.0, 1.5, 0.8, -25, -15, -30, -12}, {"Dveře", 16, 16, 0, 0, 0, 0, 0, 0, 0, 0}}};
// Two analogue channels and no door, so its objects fill value0 and value1 with real measurements
// and both are checked against limits.
const Kind kRoom{"Místnost", "Prostor", 15,
                 {{"Teplota", 1, 1, 1, 21.0, 2.0, 0.5, 15, 25, 10, 30}, {"Vlhkost", 1, 3, 7, 45.0, 8.0, 2.0, 30, 60, 20, 70}}};
// FillBoxData finds the boxes by this kind's name. The second temperature has a wide swing and
// very loose limits, so only the inner one comes near an alarm.
const Kind kBox{"Přepravní box", "Přepravní box", 10,
                {{"Teplota uvnitř", 1, 1, 1, 5.0, 0.8, 0.5, 2, 8, 0, 10}, {"Teplota okolí", 1, 1, 1, 15.0, 6.0, 1.5, -40, 60, -50, 70}}};
// The large installation: five channels per object.
const Kind kLargeRoom{"Sklad", "Skladový prostor", 1,
                      {{"Teplota A", 1, 1, 1, 5.0, 1.0, 0.5, 2, 8, 0, 10},
                       {"Teplota B", 1, 1, 1, 6.0, 1.0, 0.5, 2, 8, 0, 10},
                       {"Teplota C", 1, 1, 1, 4.0, 1.0, 0.5, 2, 8, 0, 10},
                       {"Vlhkost", 1, 3, 7, 50.0, 6.0, 2.0, 30, 70, 20, 80},
                       {"Dveře", 16, 16, 0, 0, 0, 0, 0, 0, 0, 0}}};

// Runs an already prepared and bound query and turns a failure into an exception. The functions
// above rely on that to abandon the whole build or feed instead of carrying on with rows missing.
void Exec(QSqlQuery& q)
{
    if (!q.exec())
        throw EqorDatabaseError(q.lastError().text());
}

// One-off statement with named parameters. The QSqlDatabase argument is only a handle to the
// shared connection, so passing it by value opens nothing new.
void Exec(QSqlDatabase db, const QString& sql, const TqorParams& params = {})
{
    // The query lives only as long as this call, so no statement object is left holding the
    // connection when it is closed and removed later.
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, sql, params);
}

// Multi-row INSERT with positional parameters, many rows per statement.
class BatchInsert {
public:
    // The default of 200 rows keeps the parameter count moderate. The widest table filled here,
    // Object with 19 columns, needs 200 * 19 = 3800 parameters, far below PostgreSQL's limit of
    // 65535 per statement. Check that product before raising the row count or adding many columns.
    BatchInsert(QSqlDatabase db, const QString& table, const QStringList& columns, int rowsPerStatement = 200)
        : FDb(db), FTable(table), FColumns(columns), FPer(rowsPerStatement),
          FSqlite(TqorSqlDialect::EngineOf(db) == TqorSqlEngine::seSQLite)
    {
    }
    // Flushes the rest, except while an exception unwinds the stack.
    ~BatchInsert() noexcept(false)
    {
        // A second exception thrown during unwinding would end the program, so leftover rows are
        // dropped in that case. The noexcept(false) above is needed because destructors are
        // noexcept by default and a failing Flush could not be reported otherwise.
        if (std::uncaught_exceptions() == 0)
            Flush();
    }
    // Queues one row and writes a full batch at once. The values must follow the order and number
    // of FColumns, since the placeholders are counted from the columns while the bound values come
    // from the rows.
    void Add(const QVariantList& row)
    {
        // Queued rows are not yet in the database. Code that reads or updates them must wait until
        // the batch has been flushed, which is why the callers put batches into their own blocks.
        FRows.append(row);
        if (FRows.size() >= FPer)
            Flush();
    }
    // Builds one INSERT for the queued rows: two columns and three rows give VALUES
    // (?,?),(?,?),(?,?). The text is prepared anew each time because the last batch is usually
    // shorter than the others.
    void Flush()
    {
        // Reached when the number of rows was an exact multiple of the batch size or no row was
        // added. An INSERT with an empty VALUES list would be a syntax error.
        if (FRows.isEmpty())
            return;
        QString cols;
        // Column and table names are quoted because some would clash with SQL keywords, for
        // example the table User.
        for (const QString& c : FColumns)
            cols += (cols.isEmpty() ? QString() : QStringLiteral(", ")) + TqorSqlDialect::QuoteIdentifier(c);
        // One group of placeholders per row, with as many question marks as there are columns.
        QString one = QStringLiteral("(") + QStringList(FColumns.size(), QStringLiteral("?")).join(u',') + u')';
        QStringList all(FRows.size(), one);
        // The three texts are put in by a single arg() call, which replaces all markers in one
        // pass and does not scan the inserted names for further markers.
        QSqlQuery q(FDb);
        if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                           .arg(TqorSqlDialect::QuoteIdentifier(FTable), cols, all.join(u','))))
            throw EqorDatabaseError(q.lastError().text());
        // Values are bound row by row, in the same order as the placeholder groups. SQLite has no
        // boolean type, so flags are turned into 1 or 0 there, while PostgreSQL gets a real
        // boolean.
        for (const QVariantList& r : std::as_const(FRows))
            for (const QVariant& v : r)
                q.addBindValue(FSqlite && v.typeId() == QMetaType::Bool ? QVariant(v.toBool() ? 1 : 0) : v);
        // Throws on failure. The rows then stay queued, but the destructor that runs during
        // unwinding does not try to write them again.
        Exec(q);
        FRows.clear();
    }

private:
    // Keeps the connection in use. A batch must be destroyed before the connection is removed from
    // Qt's list.
    QSqlDatabase FDb;
    QString FTable;
    QStringList FColumns;
    int FPer;
    // Looked up once in the constructor, because the boolean conversion asks for it with each
    // bound value.
    bool FSqlite;
    QList<QVariantList> FRows;
};

// One decimal with a dot whatever the locale: 2 becomes "2.0" and -30 becomes "-30.0".
QString Num(double v) { return QString::number(v, 'f', 1); }

// Configuration of a hardware element. Only analogue channels carry limits, so the same numbers
// AnalogState checks also reach the program through this XML.
QString ElementXml(const Channel& ch)
{
    // Digital channels have two states, so they need neither limits nor decimal places.
    if (ch.ElementType >= 16)
        return QStringLiteral("<xml><element><user_configuration><unit_show value=\"%1\"/>"
                              "<decimal_place value=\"0\"/></user_configuration></element></xml>")
            .arg(ch.UnitShow);
    // The first arg() call fills markers 1 to 4 in one pass and leaves the fifth, which the second
    // call then fills with the unit. The test logger in Fill searches this text for the
    // value_multiplicator element, so its spelling must stay in step with that replacement.
    return QStringLiteral("<xml><element><user_configuration><limits><alarm_min value=\"%1\"/><alarm_max value=\"%2\"/>"
                          "<crash_min value=\"%3\"/><crash_max value=\"%4\"/><alarm_min_delay value=\"1\"/>"
                          "<alarm_max_delay value=\"1\"/><crash_min_delay value=\"0\"/><crash_max_delay value=\"0\"/>"
                          "</limits><unit_show value=\"%5\"/><decimal_place value=\"1\"/><value_multiplicator value=\"1\"/>"
                          "</user_configuration></element></xml>")
        .arg(Num(ch.AlarmMin), Num(ch.AlarmMax), Num(ch.CrashMin), Num(ch.CrashMax))
        .arg(ch.UnitShow);
}

// The object element of channel `channel` (0-based) of an object.
QString ObjectElementXml(const Channel& ch, int channel)
{
    // Panels are 30 px high and start 34 px apart, which leaves a 4 px gap: channels 0, 1 and 2
    // sit at y 30, 64 and 98. ElementPositionTemplate uses the same geometry, so change both
    // together.
    return QStringLiteral("<xml><element><user_configuration><position><x value=\"4\"/><y value=\"%1\"/>"
                          "<width value=\"137\"/><height value=\"30\"/></position><unit_type value=\"1\"/>"
                          "<unit_show value=\"%2\"/><show_type value=\"%3\"/><element_name value=\"%4\"/>"
                          "<decimal_place value=\"%5\"/></user_configuration></element></xml>")
        .arg(30 + channel * 34)
        .arg(ch.UnitShow)
        .arg(ch.ShowType)
        .arg(QString::fromUtf8(ch.Name))
        .arg(ch.ElementType >= 16 ? 0 : 1);
}

// Panel places of new objects by their element mix ("A2D1": two analogue
// panels, one digital): analogue panels first, each 34 px below the last.
QString ElementPositionTemplate()
{
    // Covers each mix of zero to five analogue and zero or one digital panel with one to five
    // panels in total, ten keys from "D1" to "A5".
    QString xml = QStringLiteral("<xml>");
    for (int a = 0; a <= 5; ++a)
        for (int d = 0; d <= 1 && a + d <= 5; ++d) {
            // A mix without any panel would produce an empty key.
            if (a + d == 0)
                continue;
            // A part with a count of zero is left out of the key, so two analogue panels alone
            // give "A2" and not "A2D0".
            QString key;
            if (a > 0)
                key += QStringLiteral("A%1").arg(a);
            if (d > 0)
                key += QStringLiteral("D%1").arg(d);
            xml += QStringLiteral("<ELEMENTS value=\"%1\">").arg(key);
            // The running index sets the place, while the number in the tag restarts for the
            // digital panel. For "A2D1" the tags are A0 at y 30, A1 at 64 and D0 at 98.
            for (int i = 0; i < a + d; ++i) {
                // The value holds left, top, right and bottom. For the third panel this is
                // 4,98,141,128, the same box as x 4, width 137 and height 30 in ObjectElementXml.
                const int y = 30 + i * 34;
                xml += QStringLiteral("<%1%2 value=\"4,%3,141,%4\"/>")
                           .arg(QChar(i < a ? u'A' : u'D'))
                           .arg(i < a ? i : i - a)
                           .arg(y)
                           .arg(y + 30);
            }
            xml += QStringLiteral("</ELEMENTS>");
        }
    return xml + QStringLiteral("</xml>");
}

// What a module's hardware can carry: analogue inputs A00.. at the element
// addresses E000.., digital inputs D00.. at E010...
QString ModuleCapabilityXml(int analogue, int digital)
{
    // The "%.2d" and "%d" parts remain in the result as they are, because arg() replaces only a
    // percent sign followed by a number (or by L and a number).
    QString xml = QStringLiteral("<xml><capability>");
    // The range is zero-based, so four inputs give "0..3". A module without inputs of one sort
    // gets no section for it, which also avoids a range ending at -1.
    if (analogue > 0)
        xml += QStringLiteral("<analog><item range=\"0..%1\" user_name=\"A%.2d\" idvar=\"E00%d\" "
                              "description=\"Analogový vstup %d\"/></analog>")
                   .arg(analogue - 1);
    if (digital > 0)
        xml += QStringLiteral("<digital><item range=\"0..%1\" user_name=\"D%.2d\" idvar=\"E01%d\" "
                              "description=\"Digitální vstup %d\"/></digital>")
                   .arg(digital - 1);
    return xml + QStringLiteral("</capability></xml>");
}

// A logger's box on the hardware map: one per room of the floor plan, or a
// grid of small boxes for the large installation's 400 loggers.
QString LoggerXml(int loggerId, bool large)
{
    // Logger numbers start at 1, hence the subtraction before each division and remainder.
    int x, y, w, h;
    if (large) {
        // Twenty boxes per row, 68 px apart and 64 px wide. Logger 21 starts the second row at x
        // 10, y 52, and logger 400 ends the grid at x 1302, y 808.
        x = 10 + ((loggerId - 1) % 20) * 68;
        y = 10 + ((loggerId - 1) / 20) * 42;
        w = 64;
        h = 38;
    } else {
        // Positions on the floor plan, one per location of the small installation, in the order of
        // the location numbers.
        static const QPoint kRooms[] = {{120, 170}, {560, 170}, {1040, 200}};
        // Loggers beyond the third reuse the rooms one step lower: number 4 lands in the first
        // room, 130 px further down.
        const QPoint at = kRooms[(loggerId - 1) % 3] + QPoint(0, ((loggerId - 1) / 3) * 130);
        x = at.x();
        y = at.y();
        w = 200;
        h = 110;
    }
    return QStringLiteral("<xml><datalogger><map><position><x value=\"%1\"/><y value=\"%2\"/><width value=\"%3\"/>"
                          "<height value=\"%4\"/></position><visible value=\"True\"/></map></datalogger></xml>")
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h);
}

// Position on the object map plus the optional calibration plan. The plan is an XML document
// stored as text, so it is escaped first; without that its tags would become part of the outer
// document.
QString ObjectXml(int x, int y, bool kvkPlan = false)
{
    // The calibration plan of the first sensor (a document kept as the
    // element's text); the other sensors have no plan entry.
    const QString plan = kvkPlan ? QStringLiteral("<plankvk>%1</plankvk>")
                                       .arg(QStringLiteral("<xml><validation/><calibration><calibration oeorder=\"1\" "
                                                           "active=\"True\" interval=\"3\" service=\"8h / 48h\" "
                                                           "point0=\"2 °C\" point1=\"5 °C\" point2=\"8 °C\"/>"
                                                           "</calibration></xml>")
                                                .toHtmlEscaped())
                                 : QString();
    // The plan is inserted by the last arg() call, so its content is not searched for further
    // markers.
    return QStringLiteral("<xml><object><position><x value=\"%1\"/><y value=\"%2\"/><width value=\"145\"/>"
                          "<height value=\"145\"/></position><gui><object_mode value=\"0\"/></gui>"
                          // the elements' delays packed: crash 0, alarm 1
                          "<hap_delay value=\"1\"/>%3</object></xml>")
        .arg(x)
        .arg(y)
        .arg(plan);
}

// Sample value of a channel at a time (deterministic per object and time).
double Sample(const Channel& ch, qint64 secsOfDay, quint32 noise)
{
    // The door counts as open when the random number is divisible by 97, in about one percent of
    // the samples. The time of day plays no part.
    if (ch.ElementType >= 16)
        return (noise % 97) == 0 ? 1.0 : 0.0;
    // One full sine wave per day: the peak is at 06:00, the mean at midnight and noon, the low at
    // 18:00.
    const double day = std::sin(2.0 * M_PI * static_cast<double>(secsOfDay) / 86400.0);
    // The last four digits of the random number are mapped to -0.5 up to just below 0.5. A
    // remainder of 5000 gives no shift, and 0 gives minus half of Noise.
    const double n = (static_cast<double>(noise % 10000) / 10000.0 - 0.5) * ch.Noise;
    // Two decimals, like the ROUND in the PostgreSQL history. A fridge at 06:00 with a remainder
    // of 5000 yields 5.0 + 1.0 + 0 = 6.0.
    return std::round((ch.Base + ch.Amplitude * day + n) * 100.0) / 100.0;
}

// The kind an object was built as, by its object_type.
// Objects of the reader's test logger: no history of their own.
const char kTestChamberType[] = "Zkušební komora";

// Maps a stored object_type back to its constant. An unknown type falls through to kLargeRoom and
// is not reported, so a caller that must skip such objects has to test the type itself, as
// FillRecordedData does. The pointers refer to file-level constants and stay valid for the whole
// run.
const Kind* KindOfType(const QString& type)
{
    return type == QString::fromUtf8(kFridge.Name)    ? &kFridge
           : type == QString::fromUtf8(kFreezer.Name) ? &kFreezer
           : type == QString::fromUtf8(kRoom.Name)    ? &kRoom
           : type == QString::fromUtf8(kBox.Name)     ? &kBox
                                                      : &kLargeRoom;
}

// The state a logger service gives an analog value against its limits
// (1 OK, 8/9 alarm min/max, 11/12 crash min/max).
// The workstation settings of a control room (see TqorDemoOptions::ControlRoom).
const char* const kControlRoomSettings =
    "<xml><application><scheme><multiclient_enabled value=\"True\"/></scheme>"
    "<eventqueue_enabled value=\"True\"/><EventNoticeMode value=\"0\"/><Eventqueue_audiorepeat value=\"True\"/>"
    "<audio><loudness value=\"50000\"/><retry_interval value=\"5\"/></audio></application></xml>";

// A mono 16-bit WAV at 8 kHz of the tones (Hz) one after the other, each
// `ms` long with short fades so the clips do not click.
QByteArray ToneWav(std::initializer_list<double> tones, int ms)
{
    // The rate limits the usable pitch to below 4000 Hz. The highest tone VoiceClips asks for is
    // 300 + 45 * 44 = 2280 Hz.
    constexpr int rate = 8000;
    // Sample counts per tone: 180 ms give 1440 samples, and the fade takes 80 samples or 10 ms at
    // each end.
    const int n = rate * ms / 1000, fade = rate / 100;
    QByteArray pcm;
    // Each tone restarts its own sample count, so each one begins and ends in silence, also at the
    // joint between two tones.
    for (double hz : tones)
        for (int i = 0; i < n; ++i) {
            // Rises from 0 to 1 over the first 80 samples, stays at 1 and falls back to 0 at the
            // last one. Whichever of the three terms is smallest wins.
            const double env = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
            // The peak is 0.6 of the 16-bit maximum, about 19660, so the conversion to qint16
            // cannot overflow.
            const qint16 v = qint16(std::lround(0.6 * 32767 * env * std::sin(2 * M_PI * hz * i / rate)));
            // WAV stores samples with the low byte first, so the bytes are written one by one and
            // do not depend on the processor's byte order.
            pcm.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        }
    QByteArray w("RIFF");
    // The header fields are little-endian too; these two helpers append 4 and 2 bytes, lowest
    // first.
    auto u32 = [&w](quint32 v) { for (int i = 0; i < 4; ++i) w.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&w](quint16 v) { w.append(char(v & 0xFF)).append(char(v >> 8)); };
    // The RIFF size counts all that follows this field: 36 header bytes plus the samples. The "PP"
    // clip has 2 * 1440 * 2 = 5760 bytes of sound, so 5796 is written.
    u32(36 + quint32(pcm.size()));
    w.append("WAVEfmt ");
    // Length of the format block that follows: PCM, one channel, the sample rate, bytes per
    // second, bytes per sample frame and bits per sample, 16 bytes in all.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second: 8000 samples of 2 bytes each.
    u32(rate * 2);
    u16(2);
    u16(16);
    w.append("data");
    u32(quint32(pcm.size()));
    return w + pcm;
}

// The clips the announcements use: the event sound "PP" (a two-tone chime),
// the phrase words and the number words, each word a tone of its own pitch.
QList<QPair<QString, QByteArray>> VoiceClips()
{
    // "PP" comes first and gets voice_id 1 in Fill, which numbers the clips in list order.
    QList<QPair<QString, QByteArray>> clips{{QStringLiteral("PP"), ToneWav({880, 660}, 180)}};
    QStringList words = {QStringLiteral("OC"), QStringLiteral("UOC"), QStringLiteral("JVH"), QStringLiteral("JOD"),
                         QStringLiteral("TMR"), QStringLiteral("KRJ"), QStringLiteral("TECKA"), QStringLiteral("set"),
                         QStringLiteral("tisíc")};
    // The number words are the pieces a number is put together from: 0 to 19, the tens to 90, the
    // hundreds to 400 and the thousands to 4000.
    for (int i = 0; i <= 19; ++i)
        words << QString::number(i);
    for (int i = 20; i <= 90; i += 10)
        words << QString::number(i);
    for (int i = 100; i <= 400; i += 100)
        words << QString::number(i);
    for (int i = 1000; i <= 4000; i += 1000)
        words << QString::number(i);
    // The pitch follows the position in the list, 45 Hz higher per word. A word inserted in the
    // middle shifts the pitch and the voice_id of all later ones; appending leaves the others
    // alone.
    for (int i = 0; i < words.size(); ++i)
        clips.append({words.at(i), ToneWav({300.0 + 45.0 * i}, 200)});
    return clips;
}

// Rates a value against the limits of its channel. The crash limits are tested first because a
// value beyond them is also beyond the alarm limit. With the fridge limits 9 gives state 9, 12
// gives 12, and exactly 8 is still 1, as a value on a limit counts as inside.
int AnalogState(const Channel& ch, double v)
{
    if (v > ch.CrashMax)
        return 12;
    if (v < ch.CrashMin)
        return 11;
    if (v > ch.AlarmMax)
        return 9;
    if (v < ch.AlarmMin)
        return 8;
    return 1;
}

// An object as Fill decides on it before anything is written. The loggers, modules, elements and
// tiles are all derived from the list of these entries, so the order of the list sets their
// numbering.
struct PlannedObject {
    int ObjectId;
    int LocationId;
    QString ObjectSn;
    const Kind* K;
    bool History;
    int SaveMinutes;
};

}  // namespace

// Reports a step to the caller if it asked for that; without a callback the text is dropped.
void TqorDemoBuilder::Progress(const QString& text) const
{
    if (OnProgress)
        OnProgress(text);
}

// Creates the database under the configured name and fills it. Either it finishes completely or it
// throws after cleaning up, and on return its own connections are closed and removed.
void TqorDemoBuilder::Build()
{
    // The name becomes part of a file path or of CREATE DATABASE, where it cannot be passed as a
    // parameter, so it is checked before any other step.
    if (!TDataBaseConnection::IsValidDatabaseName(FOptions.Database))
        throw EqorDatabaseError(QStringLiteral("Název databáze \"%1\" je neplatný: smí obsahovat jen písmena bez "
                                               "diakritiky, číslice a podtržítko.").arg(FOptions.Database));
    const QString conn = NewConnectionName(QStringLiteral("demo"));
    if (!FOptions.PostgreSQL) {
        const QString target = TDataBaseConnection::EmbeddedDatabaseFile(FOptions.Database);
        // Checked before the work starts, so that a refused overwrite costs nothing and leaves the
        // existing file untouched.
        if (QFileInfo::exists(target) && !FOptions.Replace)
            throw EqorDatabaseError(QStringLiteral("Databáze %1 už existuje (%2).").arg(FOptions.Database, target));
        QDir().mkpath(QFileInfo(target).absolutePath());
        // Built beside the target and moved into place only when complete.
        const QString building = target + QStringLiteral(".building");
        // Clears what an interrupted run may have left, including SQLite's side files; otherwise
        // the schema would be created on top of old tables.
        for (const char* s : {"", "-journal", "-wal", "-shm"})
            QFile::remove(building + QLatin1String(s));
        try {
            {
                // The inner block ends the life of this handle before removeDatabase is called. Qt
                // requires that no handle or query is still using a connection when it is removed.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
                db.setDatabaseName(building);
                if (!db.open())
                    throw EqorDatabaseError(db.lastError().text());
                // Without a journal and without waiting for the disk the bulk load is much faster,
                // but a failed write can no longer be rolled back. That is acceptable only because
                // the file is a temporary one which the catch block deletes.
                Exec(db, QStringLiteral("PRAGMA journal_mode=OFF"));
                Exec(db, QStringLiteral("PRAGMA synchronous=OFF"));
                TqorSchema::Create(db);
                // Fill finds the open connection by its name and, for SQLite, begins and commits
                // the transaction itself.
                Fill(conn);
                db.close();
            }
            QSqlDatabase::removeDatabase(conn);
            // QFile::rename does not overwrite, so the old file has to go first. Its side files go
            // with it, because SQLite could take an old journal or WAL for part of the new
            // database.
            for (const char* s : {"", "-journal", "-wal", "-shm"})
                QFile::remove(target + QLatin1String(s));
            if (!QFile::rename(building, target))
                throw EqorDatabaseError(QStringLiteral("Soubor %1 nelze přejmenovat na %2").arg(building, target));
        } catch (...) {
            // Unwinding has already destroyed the handle of the inner block, so the connection can
            // be removed here, and the temporary file is closed before it is deleted.
            QSqlDatabase::removeDatabase(conn);
            QFile::remove(building);
            throw;
        }
        return;
    }

    // PostgreSQL: the database is created, filled in one transaction and
    // dropped again when anything fails.
    const QString admin = NewConnectionName(QStringLiteral("demo_admin"));
    // Runs one statement on the server's maintenance database over a connection of its own and
    // returns the error text, empty on success. A database cannot be dropped by a session
    // connected to it, and neither CREATE nor DROP DATABASE may run inside a transaction.
    auto adminExec = [&](const QString& sql) {
        QString error;
        {
            QSqlDatabase a = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
            a.setHostName(FOptions.Host);
            a.setPort(FOptions.Port);
            a.setUserName(FOptions.User);
            a.setPassword(FOptions.Password);
            a.setDatabaseName(QStringLiteral("postgres"));
            a.setConnectOptions(QStringLiteral("connect_timeout=10"));
            // Failure to connect comes back in the same way as a failed statement, so callers test
            // only one string.
            if (!a.open()) {
                error = a.lastError().text();
            } else {
                QSqlQuery q(a);
                if (!q.exec(sql))
                    error = q.lastError().text();
            }
            a.close();
        }
        // Removed after each call, so the next call can register the same connection name again.
        QSqlDatabase::removeDatabase(admin);
        return error;
    };
    const QString name = TqorSqlDialect::QuoteIdentifier(FOptions.Database);
    if (FOptions.Replace) {
        // FORCE ends the sessions of our own role only: a server process
        // without one (autovacuum tidying the database just filled) makes
        // the drop fail until it ends, which takes moments.
        QString e;
        // Up to 20 tries with 250 ms between them, so roughly five seconds of waiting before
        // giving up.
        for (int attempt = 0; attempt < 20; ++attempt) {
            e = adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
            // Only code 42501, insufficient privilege, is worth another try. Success and other
            // errors end the loop at once.
            if (e.isEmpty() || !e.contains(QLatin1String("(42501)")))
                break;
            QThread::msleep(250);
        }
        if (!e.isEmpty())
            throw EqorDatabaseError(QStringLiteral("Databázi %1 nelze nahradit: %2").arg(FOptions.Database, e));
    }
    // Without Replace an existing database makes this statement fail. It stands before the try
    // block on purpose: the cleanup there drops the database, which must not happen to one that
    // was not created here.
    if (const QString e = adminExec(QStringLiteral("CREATE DATABASE %1").arg(name)); !e.isEmpty())
        throw EqorDatabaseError(QStringLiteral("Databázi %1 nelze vytvořit: %2").arg(FOptions.Database, e));
    try {
        {
            // From here on the new database exists, and a failure leads to the catch block that
            // drops it again.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
            db.setHostName(FOptions.Host);
            db.setPort(FOptions.Port);
            db.setUserName(FOptions.User);
            db.setPassword(FOptions.Password);
            db.setDatabaseName(FOptions.Database);
            if (!db.open())
                throw EqorDatabaseError(db.lastError().text());
            // Times are local wall-clock times, as the workstations write them.
            Exec(db, QStringLiteral("SELECT set_config('TimeZone', :tz, false)"),
                 {{QStringLiteral("tz"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}});
            // The schema is created before the transaction starts, so a rollback alone would leave
            // the tables behind; the cleanup therefore drops the whole database.
            TqorSchema::Create(db);
            if (!db.transaction())
                throw EqorDatabaseError(db.lastError().text());
            // For PostgreSQL the transaction belongs to this function. Fill neither begins nor
            // commits one there.
            Fill(conn);
            if (!db.commit())
                throw EqorDatabaseError(db.lastError().text());
            {
                // Statistics for the planner (not prepared: ANALYZE takes no parameters).
                QSqlQuery analyze(db);
                // Run after the commit, when the data is final. The results are not checked, since
                // missing statistics affect only the speed of queries and not the content.
                for (const char* t : {"objectdatauser", "object", "element", "dataonline", "objectelement",
                                      "objectonline", "locationobject", "modul", "datalogger"})
                    analyze.exec(QStringLiteral("ANALYZE %1").arg(QLatin1String(t)));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    } catch (...) {
        {
            // The second argument keeps Qt from opening the connection again if it was the opening
            // that failed.
            QSqlDatabase db = QSqlDatabase::database(conn, false);
            if (db.isOpen())
                db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
        // The result is ignored so that the exception passed on below still names the original
        // cause.
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        throw;
    }
}

// Writes the demo content over the named connection. The blocks matter: each BatchInsert flushes
// at the end of its block, so rows are in place before later statements update or read them. New
// steps should keep to that pattern.
void TqorDemoBuilder::Fill(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const bool sqlite = TqorSqlDialect::EngineOf(db) == TqorSqlEngine::seSQLite;
    // SQLite is switched to one transaction here; otherwise each statement would be committed by
    // itself. FillRecordedData and FillBoxData use the same connection and so write inside it too.
    if (sqlite)
        Exec(db, QStringLiteral("BEGIN"));
    const int c = FOptions.CustomerId;
    // One moment for the master data and live values, so that the times derived from it agree with
    // each other.
    const QDateTime now = QDateTime::currentDateTime();
    Progress(QStringLiteral("Zákazník, pracoviště, uživatelé"));

    Exec(db, QStringLiteral("INSERT INTO Customer (customer_id, name, department, street, town, postcode, active, state) "
                            "VALUES (:c, :n, :d, :s, :t, :p, 1, 1)"),
         {{QStringLiteral("c"), c},
          {QStringLiteral("n"), FOptions.Large ? QStringLiteral("Velký sklad Tavrin (demo)") : QStringLiteral("Nemocnice Tavrin (demo)")},
          {QStringLiteral("d"), QStringLiteral("Oddělení laboratorní medicíny")},
          {QStringLiteral("s"), QStringLiteral("Nábřežní 12")},
          {QStringLiteral("t"), QStringLiteral("Brno")},
          {QStringLiteral("p"), QStringLiteral("602 00")}});
    // The settings depend on the role: a control room gets the fixed text with the event queue
    // enabled, other installations get a map with a background picture and the queue off.
    Exec(db, QStringLiteral("INSERT INTO Client (customer_id, client_id, name_pc, place, check_in, live_counter, active, xmlcfg) "
                            "VALUES (:c, :k, 'DEMO-PC', 'Velín', :t, 0, 1, :x)"),
         {{QStringLiteral("c"), c},
          {QStringLiteral("k"), FOptions.ClientId},
          {QStringLiteral("t"), now},
          {QStringLiteral("x"),
           FOptions.ControlRoom
               ? QString::fromLatin1(kControlRoomSettings)
               : QStringLiteral("<xml><client><eventqueue_enabled value=\"0\"/></client><application><scheme>"
                                "<map_enabled value=\"True\"/></scheme><map><background><image_index value=\"1\"/>"
                                "<stretch value=\"True\"/></background></map></application></xml>")}});
    {
        // The floor plan under the hardware map.
        InitDemoResources();
        // The picture is compiled into the program. Its resources must be registered by the call
        // above first, or this path does not exist.
        QFile plan(QStringLiteral(":/demo/demo_map.jpg"));
        if (!plan.open(QIODevice::ReadOnly))
            throw EqorError(QStringLiteral("Obrázek půdorysu demo instalace chybí."));
        Exec(db, QStringLiteral("INSERT INTO nBACKGROUNDIMAGES (image_id, customer_id, image_name, image_data, active) "
                                "VALUES (1, :c, :n, :d, :a)"),
             {{QStringLiteral("c"), c},
              {QStringLiteral("n"), QStringLiteral("Půdorys 1. podlaží")},
              {QStringLiteral("d"), plan.readAll()},
              {QStringLiteral("a"), true}});
    }
    {
        // Ids are given out in the order of VoiceClips, starting at 1.
        BatchInsert voice(db, QStringLiteral("VOICEDATA"), {"voice_id", "name", "data", "ok"});
        int id = 0;
        for (const auto& [name, wav] : VoiceClips())
            voice.Add({++id, name, wav, true});
    }
    Exec(db, QStringLiteral("INSERT INTO HardwareArea (customer_id, hardware_area_id, hardware_area_name, hardware_area_description) "
                            "VALUES (:c, 1, 'Hlavní budova', 'Rozvody v suterénu')"),
         {{QStringLiteral("c"), c}});

    // Users: a manager with every right, an operator, and a contact without login.
    {
        // Users are stored twice, here and in the table User below, with the same ids and names.
        // Only this table receives the password value and the contact flag.
        BatchInsert users(db, QStringLiteral("nUSERS"),
                          {"user_id", "customer_id", "first_name", "last_name", "password", "level", "title1", "title2",
                           "department", "user_function", "phone3", "email1", "active", "only_contact"});
        BatchInsert old(db, QStringLiteral("User"),
                        {"customer_id", "user_id", "first_name", "last_name", "title1", "title2", "level", "phone3",
                         "email1", "active"});
        struct U {
            int id;
            const char* first;
            const char* last;
            const char* password;
            int level;
            const char* function;
            bool contact;
        };
        const U list[] = {{1, "Jana", "Nováková", "admin", 0x7FFFFFFF, "Správce systému", false},
                          {2, "Petr", "Svoboda", "obsluha", 0x0000000F, "Obsluha velínu", false},
                          {3, "Eva", "Dvořáková", "", 0, "Vedoucí lékárny", true}};
        // Both rows come from the same entry of the list, so the two tables cannot drift apart.
        for (const U& u : list) {
            // Stored in the salted form the program writes for new passwords.
            const QString pw = u.contact ? QString() : PasswordCheckValue(QString::fromLatin1(u.password));
            // An empty result means the value could not be computed. Storing it would make a login
            // account look like the contact, which has an empty value by intention.
            if (!u.contact && pw.isEmpty())
                throw EqorError(QStringLiteral("Heslo uživatele nelze zpracovat."));
            // The phone number ends in the id padded to three digits, such as 001. The mail domain
            // uses the reserved ending .invalid, so a message sent by mistake reaches nobody.
            users.Add({u.id, c, QString::fromUtf8(u.first), QString::fromUtf8(u.last), pw, u.level, QString(), QString(),
                       QStringLiteral("Laboratoř"), QString::fromUtf8(u.function), QStringLiteral("+420601000%1").arg(u.id, 3, 10, QLatin1Char('0')),
                       QStringLiteral("uzivatel%1@example.invalid").arg(u.id), true, u.contact});
            old.Add({c, u.id, QString::fromUtf8(u.first), QString::fromUtf8(u.last), QString(), QString(), u.level,
                     QStringLiteral("+420601000%1").arg(u.id, 3, 10, QLatin1Char('0')),
                     QStringLiteral("uzivatel%1@example.invalid").arg(u.id), true});
        }
    }
    Exec(db, QStringLiteral("INSERT INTO nTYPESCATEGORY (category_id, category_name, active) VALUES (1, 'Analogové veličiny', TRUE), "
                            "(2, 'Stavy', TRUE)"));
    // The ids 1, 3 and 16 are the ShowType values of the channels. A new show type in a Kind needs
    // a row here as well.
    Exec(db, QStringLiteral("INSERT INTO nSHOWTYPES (show_type_id, category_id, text_value, cz_type_text, sk_type_text, de_type_text, "
                            "an_type_text, active) VALUES (1, 1, 1, 'Teplota', 'Teplota', 'Temperatur', 'Temperature', TRUE), "
                            "(3, 1, 3, 'Vlhkost', 'Vlhkosť', 'Feuchte', 'Humidity', TRUE), "
                            "(16, 2, 16, 'Dveře', 'Dvere', 'Tür', 'Door', TRUE)"));
    Exec(db, QStringLiteral("INSERT INTO XmlTemplate (\"key\", customer_id, typ, type_name, xml) VALUES "
                            "('TAVRIN_ELEMENT', 0, 'E', 'ELEMENT', '<xml/>'), ('TAVRIN_MODULE', 0, 'M', 'MODULE', '<xml/>'), "
                            "('TAVRIN_OBJECT', 0, 'O', 'OBJECT', '<xml/>')"));
    // What the new-object wizards and the new-object dialog read: the logger
    // template, the panel places by element mix, and the criteria with their
    // limit texts (category 3: the criterion in the Czech column, its limits
    // "alarm min/alarm max" or "crash min/alarm min/alarm max/crash max" in
    // the German one).
    Exec(db, QStringLiteral("INSERT INTO XmlTemplate (\"key\", customer_id, typ, type_name, xml) VALUES "
                            "('TAVRIN_DATALOGGER', 0, 'L', 'DATALOGGER', '<xml/>'), "
                            "('TAVRIN_ELEMENT_POSITION', 0, 'A', 'ELEMENT_POSITION', :positions)"),
         {{QStringLiteral("positions"), ElementPositionTemplate()}});
    // The hardware editors' templates: module types by the first five
    // characters of a serial number ("M"), logger types ("D"); and the
    // element sets an identification may name (category 8).
    Exec(db, QStringLiteral("INSERT INTO XmlTemplate (\"key\", customer_id, typ, type_name, xml) VALUES "
                            "('MDL_68A20', 0, 'M', '68A20', :m1), ('MDL_68B40', 0, 'M', '68B40', :m2), "
                            "('DLR_ZELK32', 0, 'D', 'Zelk3', :d1), ('DLR_ZELK32BOX', 0, 'D', 'Zelk32BOX', :d2)"),
         {{QStringLiteral("m1"), ModuleCapabilityXml(4, 2)}, {QStringLiteral("m2"), ModuleCapabilityXml(8, 0)},
          {QStringLiteral("d1"), QStringLiteral("<xml><place value=\"\"/><mac value=\"\"/><note value=\"\"/></xml>")},
          {QStringLiteral("d2"), QStringLiteral("<xml><place value=\"Vozidlo\"/><mac value=\"\"/><note value=\"\"/></xml>")}});
    Exec(db, QStringLiteral("INSERT INTO nTYPESCATEGORY (category_id, category_name, active) VALUES (8, 'Alarmové texty', TRUE)"));
    Exec(db, QStringLiteral("INSERT INTO nSHOWTYPES (show_type_id, category_id, text_value, cz_type_text, sk_type_text, de_type_text, "
                            "an_type_text, active) VALUES "
                            "(801, 8, 0, 'Překročena teplota, zkontrolujte dveře', 'Prekročená teplota', 'Temperatur', 'Temperature', TRUE), "
                            "(802, 8, 0, 'Havárie chlazení, přemístěte léčiva', 'Havária chladenia', 'Kühlung', 'Cooling failure', TRUE), "
                            "(803, 8, 0, 'Výpadek napájení', 'Výpadok napájania', 'Stromausfall', 'Power failure', TRUE), "
                            "(804, 8, 0, 'T2D - [A1,A2,D1]', 'T2D', 'T2D', 'T2D', TRUE)"));
    Exec(db, QStringLiteral("INSERT INTO nTYPESCATEGORY (category_id, category_name, active) VALUES (3, 'Kritéria', TRUE)"));
    Exec(db, QStringLiteral("INSERT INTO nSHOWTYPES (show_type_id, category_id, text_value, cz_type_text, sk_type_text, de_type_text, "
                            "an_type_text, active) VALUES "
                            "(301, 3, 0, 'Léčiva 2–8 °C', 'Liečivá 2–8 °C', '2/8', '2–8 °C', TRUE), "
                            "(302, 3, 0, 'Léčiva 15–25 °C', 'Liečivá 15–25 °C', '15/25', '15–25 °C', TRUE), "
                            "(303, 3, 0, 'Potraviny chlazené', 'Potraviny chladené', '0/4/6/10', 'Chilled food', TRUE), "
                            "(304, 3, 0, 'Mražené', 'Mrazené', '-25/-20/-15/-10', 'Frozen', TRUE), "
                            "(305, 3, 0, 'Vlhkost skladu', 'Vlhkosť skladu', '30/60', 'Humidity', TRUE)"));

    // Locations and objects.
    QList<PlannedObject> objects;
    // Location n has its name at index n - 1; the ids written to the table and the lookups further
    // down depend on this offset.
    QStringList locationNames;
    if (FOptions.Large) {
        // Twenty halls of 100 objects each: object 100 is still in hall 1, object 101 is the first
        // of hall 2 and object 2000 the last of hall 20.
        for (int l = 1; l <= 20; ++l)
            locationNames << QStringLiteral("Hala %1").arg(l);
        for (int o = 1; o <= 2000; ++o)
            objects.append({o, 1 + (o - 1) / 100, DemoObjectSn(o), &kLargeRoom, o == 1, 1});
    } else {
        locationNames = {QStringLiteral("Lékárna"), QStringLiteral("Kuchyně"), QStringLiteral("Sklad a doprava")};
        // Fourteen objects in the first location and thirteen in each of the other two, 40
        // together. Entries of one location must stay next to each other, because the logger loop
        // below starts a new logger whenever the location changes.
        const QList<QPair<int, const Kind*>> plan = {{1, &kFridge}, {1, &kFridge}, {1, &kFridge}, {1, &kFridge},
                                                     {1, &kFridge}, {1, &kFridge}, {1, &kFridge}, {1, &kFridge},
                                                     {1, &kFreezer}, {1, &kFreezer}, {1, &kRoom}, {1, &kRoom},
                                                     {1, &kRoom}, {1, &kRoom}, {2, &kFridge}, {2, &kFridge},
                                                     {2, &kFridge}, {2, &kFridge}, {2, &kFreezer}, {2, &kFreezer},
                                                     {2, &kFreezer}, {2, &kFreezer}, {2, &kFreezer}, {2, &kFreezer},
                                                     {2, &kRoom}, {2, &kRoom}, {2, &kRoom}, {3, &kRoom},
                                                     {3, &kRoom}, {3, &kRoom}, {3, &kBox}, {3, &kBox},
                                                     {3, &kBox}, {3, &kBox}, {3, &kBox}, {3, &kBox},
                                                     {3, &kBox}, {3, &kBox}, {3, &kBox}, {3, &kBox}};
        // Object ids follow the position in the plan, starting at 1. FeedOnce picks its
        // out-of-limit objects by id, so inserting an entry changes which ones they are.
        int o = 0;
        for (const auto& [loc, kind] : plan) {
            ++o;
            objects.append({o, loc, DemoObjectSn(o), kind, true, kind->SaveMinutes});
        }
    }
    Progress(QStringLiteral("Lokality a objekty (%1)").arg(objects.size()));
    {
        BatchInsert locs(db, QStringLiteral("Location"),
                         {"location_id", "customer_id", "name", "customer_name_long", "department", "active", "state", "xmlcfg"});
        for (int l = 0; l < locationNames.size(); ++l)
            locs.Add({l + 1, c, locationNames.at(l), QStringLiteral("Nemocnice Tavrin"), locationNames.at(l), 1, 1,
                      QStringLiteral("<xml/>")});
    }

    // The locations each user may edit: the administrator every one, the
    // operator the first two.
    {
        // Lists the locations from 1 to count, so it can describe only a leading part of them and
        // no gaps.
        auto locationList = [](int count) {
            QString xml = QStringLiteral("<USER>");
            for (int l = 1; l <= count; ++l)
                xml += QStringLiteral("<LOCATION ID=\"%1\"/>").arg(l);
            return xml + QStringLiteral("</USER>");
        };
        // Needs at least two locations for the second user; the small plan has three and the large
        // one twenty.
        const QPair<int, int> rights[] = {{1, int(locationNames.size())}, {2, 2}};
        // An UPDATE, so it depends on the user rows having been flushed at the end of their block
        // above.
        for (const auto& [user, count] : rights)
            Exec(db, QStringLiteral("UPDATE nUSERS SET xmlcfg = :x WHERE customer_id = :c AND user_id = :u"),
                 {{QStringLiteral("x"), locationList(count)}, {QStringLiteral("c"), c}, {QStringLiteral("u"), user}});
    }

    // One logger per location (per 5 objects in the large installation), one
    // module per object, one element per channel.
    const int objectsPerLogger = FOptions.Large ? 5 : 100;
    // These counters hold the last id used and are raised before use, so ids start at 1. The test
    // logger further down continues from them.
    int loggerId = 0;
    int modulId = 0;
    int elementId = 0;
    int objectElementId = 0;
    // Remembers which logger each object went to, since the module, element and live value rows
    // repeat that id.
    QHash<int, int> loggerOfObject;
    {
        BatchInsert loggers(db, QStringLiteral("Datalogger"),
                            {"datalogger_id", "customer_id", "serial_number", "datalogger_sn", "version", "connection_type",
                             "ip_address", "port", "address", "hardware_area_id", "active", "state", "xmlcfg"});
        // Neither start value can match a real state, so the first object always opens a logger.
        int lastLocation = -1;
        int inLogger = objectsPerLogger;
        for (const PlannedObject& p : objects) {
            // A new logger starts when the location changes or the current one is full, so a
            // logger never serves two locations.
            if (p.LocationId != lastLocation || inLogger >= objectsPerLogger) {
                ++loggerId;
                inLogger = 0;
                lastLocation = p.LocationId;
                // Serial numbers derive from the id: logger 1 is DL00001 and 50001. The last part
                // of the network address cycles through 1 to 250 while the part before it rises by
                // one for each 250 loggers, so 400 loggers stay distinct.
                loggers.Add({loggerId, c, QStringLiteral("DL%1").arg(loggerId, 5, 10, QLatin1Char('0')),
                             QStringLiteral("%1").arg(50000 + loggerId), QStringLiteral("3.2"), 1,
                             QStringLiteral("192.168.%1.%2").arg(10 + loggerId / 250).arg(1 + loggerId % 250), 10001,
                             QString::number(loggerId), 1, 1, 1, LoggerXml(loggerId, FOptions.Large)});
            }
            ++inLogger;
            loggerOfObject.insert(p.ObjectId, loggerId);
        }
    }
    // Each location names its first logger (the room kit adds its module there).
    {
        // The objects are visited in id order and only the first hit per location is kept, which
        // gives the lowest logger number.
        QHash<int, int> firstLogger;
        for (const PlannedObject& p : objects)
            if (!firstLogger.contains(p.LocationId))
                firstLogger.insert(p.LocationId, loggerOfObject.value(p.ObjectId));
        // Needs the Location rows already in the table; their batch ended in an earlier block.
        for (auto it = firstLogger.cbegin(); it != firstLogger.cend(); ++it)
            Exec(db, QStringLiteral("UPDATE Location SET datalogger_ids = :d WHERE customer_id = :c AND location_id = :l"),
                 {{QStringLiteral("d"), QString::number(it.value())}, {QStringLiteral("c"), c},
                  {QStringLiteral("l"), it.key()}});
    }
    {
        // The seven batches of this block fill up and flush independently, and at the end they are
        // destroyed in reverse order. ObjectElement rows can thus reach the database before their
        // Object and Element rows, so an immediately checked foreign key between these tables
        // would fail.
        BatchInsert obj(db, QStringLiteral("Object"),
                        {"customer_id", "object_id", "object_sn", "number", "name", "name_long", "place_name",
                         "place_number", "object_description", "manufacturer", "object_type", "serial_number",
                         "save_interval_on", "save_interval_off", "central_alarm_mode", "central_crash_mode", "active",
                         "state", "xmlcfg"});
        BatchInsert lo(db, QStringLiteral("LocationObject"),
                       {"customer_id", "object_id", "location_id", "object_sn", "active"});
        BatchInsert online(db, QStringLiteral("ObjectOnline"),
                           {"customer_id", "object_id", "object_sn", "state", "velin_state", "clients_watch"});
        BatchInsert mod(db, QStringLiteral("Modul"),
                        {"modul_id", "customer_id", "datalogger_id", "datalogger_sn", "modul_sn", "serial_number",
                         "address", "type", "modul_type", "hardware_area_id", "active", "state", "xmlcfg"});
        BatchInsert el(db, QStringLiteral("Element"),
                       {"customer_id", "element_id", "datalogger_id", "modul_id", "element_sn", "modul_sn",
                        "datalogger_sn", "type", "element_address", "name", "index_id", "active", "state", "xmlcfg"});
        BatchInsert dol(db, QStringLiteral("DataOnline"),
                        {"customer_id", "element_id", "datalogger_id", "modul_id", "value", "state", "time_id",
                         "time_pc", "time_datalogger"});
        BatchInsert oe(db, QStringLiteral("ObjectElement"),
                       {"customer_id", "objectelement_id", "object_id", "element_id", "element_order_number", "active",
                        "xmlcfg"});
        QHash<int, int> countInLocation;
        const QString watch(65, u'0');
        const qint64 secsOfDay = now.time().msecsSinceStartOfDay() / 1000;
        for (const PlannedObject& p : objects) {
            // A missing location starts at 0 in the hash, so the slot counts from 0 within each
            // location.
            const int slot = countInLocation[p.LocationId]++;
            // Eight tiles per row at a step of 155 px; tiles are 145 px wide, which leaves 10 px
            // between them. Slot 9 is the second tile of the second row, at x 165 and y 165.
            const int x = 10 + (slot % 8) * 155;
            const int y = 10 + (slot / 8) * 155;
            // Numbered by the place in the location and not per kind, so the first freezer after
            // eight fridges is number 9.
            const QString name = QStringLiteral("%1 %2").arg(QString::fromUtf8(p.K->Name)).arg(slot + 1);
            // The kind's name also goes in as object_type, from which the kind is found again
            // later. The interval is written in seconds, and odd object ids of the small
            // installation get the calibration plan.
            obj.Add({c, p.ObjectId, p.ObjectSn, QString::number(p.ObjectId), name,
                     QStringLiteral("%1 – %2").arg(name, locationNames.at(p.LocationId - 1)),
                     QStringLiteral("Místnost %1").arg(100 + slot), QString::number(slot + 1),
                     QString::fromUtf8(p.K->Description), QStringLiteral("Tavrin a.s."), QString::fromUtf8(p.K->Name),
                     QStringLiteral("SN%1").arg(p.ObjectId, 6, 10, QLatin1Char('0')), p.SaveMinutes * 60, 3600, 1, 1, 1, 1,
                     ObjectXml(x, y, !FOptions.Large && p.ObjectId % 2 == 1)});
            lo.Add({c, p.ObjectId, p.LocationId, p.ObjectSn, 1});
            online.Add({c, p.ObjectId, p.ObjectSn, 1, 0, watch});
            // One module per object. The counter is separate from the object id because the test
            // logger adds a module that serves ten objects.
            ++modulId;
            const int dl = loggerOfObject.value(p.ObjectId);
            // Built by the same rule as the serial number in the Datalogger row; the two must
            // match.
            const QString dlSn = QString::number(50000 + dl);
            const QString modSn = QStringLiteral("M%1").arg(modulId, 6, 10, QLatin1Char('0'));
            mod.Add({modulId, c, dl, dlSn, modSn, modSn, QString::number(modulId), 4, QStringLiteral("Zelk68-2R"), 1, 1, 1,
                     ModuleCapabilityXml(4, 2)});
            // Channel n is recorded in column value<n> and its object element
            // has the order number n + 1: the model numbers from 1, and order
            // number 0 would be drawn in the chart's background colour.
            int channel = 0;
            for (const Channel& ch : p.K->Channels) {
                ++elementId;
                ++objectElementId;
                const QString elSn = QStringLiteral("E%1").arg(elementId, 7, 10, QLatin1Char('0'));
                // The number in the address is the channel and does not restart for digital
                // inputs: a fridge has A000 for its temperature and D001 for its door. The channel
                // is also stored as index_id, by which FeedOnce later finds it.
                el.Add({c, elementId, dl, modulId, elSn, modSn, dlSn, ch.ElementType,
                        QStringLiteral("%1%2").arg(ch.ElementType >= 16 ? u'D' : u'A').arg(channel, 3, 10, QLatin1Char('0')),
                        QString::fromUtf8(ch.Name), channel, 3, 1, ElementXml(ch)});
                // The first live value uses the global random generator and differs between
                // builds, unlike the history, which is seeded per object in the SQLite branch.
                dol.Add({c, elementId, dl, modulId, Sample(ch, secsOfDay, QRandomGenerator::global()->generate()), 1, 0,
                         now, now.addSecs(-60)});
                oe.Add({c, objectElementId, p.ObjectId, elementId, channel + 1, 1, ObjectElementXml(ch, channel)});
                ++channel;
            }
        }
    }
    // Taken before the test logger is added, so its 10 objects and 160 elements are not part of
    // the reported numbers.
    Objects = static_cast<int>(objects.size());
    Elements = elementId;

    if (FOptions.ReaderTestLogger) {
        // A logger whose pages take three parts: 160 elements of one module,
        // shown by 10 objects of 16 channels each, in a room of its own.
        const int loc = int(locationNames.size()) + 1;
        // Continues the running ids, so the rows below cannot collide with those of the regular
        // installation.
        const int dl = ++loggerId;
        const int mod = ++modulId;
        const QString dlSn = QStringLiteral("59160");
        const QString modSn = QStringLiteral("MT160");
        Exec(db, QStringLiteral("INSERT INTO Location (location_id, customer_id, name, customer_name_long, department, "
                                "active, state, xmlcfg) VALUES (:l, :c, :n, :n, :n, 1, 1, '<xml/>')"),
             {{QStringLiteral("l"), loc}, {QStringLiteral("c"), c}, {QStringLiteral("n"), QStringLiteral("Zkušebna")}});
        Exec(db, QStringLiteral("INSERT INTO Datalogger (datalogger_id, customer_id, serial_number, datalogger_sn, "
                                "version, connection_type, ip_address, port, address, hardware_area_id, active, state, "
                                "xmlcfg) VALUES (:d, :c, 'DL-T160', :sn, '3.2', 1, '127.0.0.1', 10001, '0502', 1, 1, 1, "
                                "'<xml/>')"),
             {{QStringLiteral("d"), dl}, {QStringLiteral("c"), c}, {QStringLiteral("sn"), dlSn}});
        Exec(db, QStringLiteral("INSERT INTO Modul (modul_id, customer_id, datalogger_id, datalogger_sn, modul_sn, "
                                "serial_number, address, type, modul_type, hardware_area_id, active, state) VALUES (:m, "
                                ":c, :d, :dsn, :msn, :msn, '0007', 4, 'Zelk68-2R', 1, 1, 1)"),
             {{QStringLiteral("m"), mod}, {QStringLiteral("c"), c}, {QStringLiteral("d"), dl},
              {QStringLiteral("dsn"), dlSn}, {QStringLiteral("msn"), modSn}});
        const Channel test{"Teplota", 1, 1, 1, 5.0, 1.0, 0.5, 2, 8, 0, 10};
        QString xml = ElementXml(test);
        // Patches the finished XML. If ElementXml ever writes this element differently, nothing is
        // replaced and the factor silently stays 1.
        xml.replace(QStringLiteral("<value_multiplicator value=\"1\"/>"),
                    QStringLiteral("<value_multiplicator value=\"0.1\"/>"));
        // Unlike the Element batch above, this one also fills ram_address, with the element's
        // index on the logger.
        BatchInsert el(db, QStringLiteral("Element"),
                       {"customer_id", "element_id", "datalogger_id", "modul_id", "element_sn", "modul_sn",
                        "datalogger_sn", "type", "element_address", "ram_address", "name", "index_id", "active",
                        "state", "xmlcfg"});
        BatchInsert dol(db, QStringLiteral("DataOnline"),
                        {"customer_id", "element_id", "datalogger_id", "modul_id", "value", "state", "time_id",
                         "time_pc", "time_datalogger"});
        BatchInsert obj(db, QStringLiteral("Object"),
                        {"customer_id", "object_id", "object_sn", "number", "name", "name_long", "place_name",
                         "place_number", "object_description", "manufacturer", "object_type", "serial_number",
                         "save_interval_on", "save_interval_off", "central_alarm_mode", "central_crash_mode", "active",
                         "state", "xmlcfg"});
        BatchInsert lo(db, QStringLiteral("LocationObject"),
                       {"customer_id", "object_id", "location_id", "object_sn", "active"});
        BatchInsert online(db, QStringLiteral("ObjectOnline"),
                           {"customer_id", "object_id", "object_sn", "state", "velin_state", "clients_watch"});
        BatchInsert oe(db, QStringLiteral("ObjectElement"),
                       {"customer_id", "objectelement_id", "object_id", "element_id", "element_order_number", "active",
                        "xmlcfg"});
        for (int j = 0; j < 10; ++j) {
            // Ids go on after the regular objects: with 40 of them the chambers become 41 to 50.
            const int objectId = int(objects.size()) + 1 + j;
            const QString sn = QStringLiteral("T1600%1").arg(j);
            const QString name = QStringLiteral("Komora %1").arg(j + 1);
            // The chamber type marks these objects so that FillRecordedData gives them no history.
            // The save interval here is 60 seconds.
            obj.Add({c, objectId, sn, QString::number(objectId), name, name + QStringLiteral(" – Zkušebna"),
                     QStringLiteral("Zkušebna"), QString::number(j + 1), QStringLiteral("Zkušební komora"),
                     QStringLiteral("Tavrin a.s."), QString::fromUtf8(kTestChamberType), sn, 60, 3600, 1, 1, 1, 1,
                     ObjectXml(10 + (j % 8) * 155, 10 + (j / 8) * 155)});
            lo.Add({c, objectId, loc, sn, 1});
            online.Add({c, objectId, sn, 1, 0, QString(65, u'0')});
            for (int k = 0; k < 16; ++k) {
                // Number of the element on the logger, 0 to 159: object 2 with channel 5 is 16 * 2
                // + 5 = 37. The order number in ObjectElement starts again at 1 for each object.
                const int index = 16 * j + k;
                ++elementId;
                ++objectElementId;
                el.Add({c, elementId, dl, mod, QStringLiteral("ET%1").arg(index, 3, 10, QLatin1Char('0')), modSn, dlSn,
                        1, QStringLiteral("A%1").arg(index, 3, 10, QLatin1Char('0')), index,
                        QStringLiteral("Čidlo %1").arg(index + 1), index, 3, 1, xml});
                // A fixed start value, so a changed number shows that something has written to the
                // element since.
                dol.Add({c, elementId, dl, mod, 5.0, 1, 0, now, now.addSecs(-60)});
                oe.Add({c, objectElementId, objectId, elementId, k + 1, 1, ObjectElementXml(test, k)});
            }
        }
    }

    {
        BatchInsert links(db, QStringLiteral("ALARMLINK"),
                          {"link_id", "customer_id", "object_id", "user_id", "email_alarm", "email_crash", "email_format",
                           "sms_alarm", "sms_crash", "call_alarm", "call_crash", "time_from", "time_to", "active"});
        // Links the first user to the first five objects, with the object id serving as link id as
        // well.
        for (int o = 1; o <= std::min<int>(5, objects.size()); ++o)
            links.Add({o, c, o, 1, true, true, 1, false, true, false, false, QTime(0, 0), QTime(23, 59, 59), true});
    }
    {
        BatchInsert states(db, QStringLiteral("TableState"), {"table_name", "timestamp_changed"});
        // One row per cached table, with the build time as its last change. FeedOnce only updates
        // such rows and does not insert missing ones. Names beginning with x are left out.
        for (const auto& p : CachedDataSetParameters)
            if (p.TableName[0] != 'x' && p.TableName[0] != 'X')
                states.Add({QString::fromLatin1(p.TableName), now});
    }
    {
        BatchInsert journal(db, QStringLiteral("Journal"),
                            {"customer_id", "client_id", "user_id", "object_id", "journal_type", "message_type",
                             "message_short", "message_long", "timestamp_created", "time_datalogger"});
        // The null object id makes this an entry about the installation as a whole.
        journal.Add({c, FOptions.ClientId, 1, QVariant(), 1, 1, QStringLiteral("Instalace demo"),
                     QStringLiteral("Demonstrační instalace byla vytvořena."), now, now});
        // Spread over the past three days, object n on the day n days ago, so the journal does not
        // show one moment only.
        for (int o = 1; o <= std::min<int>(3, objects.size()); ++o)
            journal.Add({c, FOptions.ClientId, 2, o, 2, 3, QStringLiteral("Kontrola teploty"),
                         QStringLiteral("Obsluha zkontrolovala teploměr objektu."), now.addDays(-o), now.addDays(-o)});
    }
    // Skipped when the demo customer itself has the laboratory's number. WriteConfig applies the
    // same test before it lists the second customer.
    if (FOptions.Laboratory && c != 900)
        ConnectDemoLaboratory(db, FOptions.ClientId, now);
    if (FOptions.Laboratory && !sqlite)
        FillDemoLabMeasurements(db, DemoObjectSn(1), now);
    // Rows written with explicit ids do not move PostgreSQL's sequences. Without this step the
    // next row added by the program would get id 1 and hit an existing key. It has to come after
    // the test logger, whose ids are the highest.
    if (!sqlite) {
        // Identity columns continue after the identifiers written here.
        for (const char* t : {"location;location_id", "datalogger;datalogger_id", "modul;modul_id"}) {
            // Each entry is a table and its id column, split at the semicolon. These are fixed
            // names from the line above and can go into the statement text directly.
            const QStringList tc = QString::fromLatin1(t).split(u';');
            Exec(db, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), (SELECT MAX(%2) FROM %1))").arg(tc[0], tc[1]));
        }
    }
    // From here on the helpers work from stored rows, so all object and element batches must have
    // been flushed by now.
    FillRecordedData(connectionName);
    FillDemoLaboratory(db, c, now);
    FillDemoOrderTexts(db);
    FillBoxData(connectionName);
    if (!FOptions.Large)
        FillDemoBoxExcursions(db, c, now);
    FillDemoTransportProtocols(db, c, now);
    // Ends the transaction begun at the top. If something throws before this point, Build deletes
    // the unfinished file.
    if (sqlite)
        Exec(db, QStringLiteral("COMMIT"));
}

// Gives the transport boxes what ordinary objects lack: positions, service records, replies of
// their logger and, for one customer number, trip orders with scan messages. It runs inside the
// transaction of its caller.
void TqorDemoBuilder::FillBoxData(const QString& connectionName)
{
    // The large installation consists only of kLargeRoom objects and has no boxes.
    if (FOptions.Large)
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const QDateTime now = QDateTime::currentDateTime();
    const int c = FOptions.CustomerId;
    struct RBox {
        int ObjectId;
        QString Sn;
        QString ModulSn;
        int LoggerId;
        QString LoggerAddress;
        QString LoggerSn;
    };
    QList<RBox> boxes;
    {
        // The query sits in its own block so that it is finished before the writes below begin on
        // the same connection.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Goes from the object over its first element to the module and logger. Order number 1
        // exists once per box, so each box gives exactly one row although it has two channels.
        TqorDataSet::ExecQuery(
            q,
            QStringLiteral("SELECT o.object_id, o.object_sn, m.modul_sn, d.datalogger_id, d.address, d.datalogger_sn FROM "
                           "Object o JOIN ObjectElement oe ON oe.customer_id = o.customer_id AND oe.object_id = "
                           "o.object_id AND oe.element_order_number = 1 JOIN Element e ON e.customer_id = oe.customer_id "
                           "AND e.element_id = oe.element_id JOIN Modul m ON m.modul_id = e.modul_id JOIN Datalogger d ON "
                           "d.datalogger_id = m.datalogger_id WHERE o.customer_id = :c AND o.object_type = :t ORDER BY "
                           "o.object_id"),
            {{QStringLiteral("c"), c}, {QStringLiteral("t"), QString::fromUtf8(kBox.Name)}});
        while (q.next())
            boxes.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt(),
                          q.value(4).toString(), q.value(5).toString()});
    }
    if (boxes.isEmpty())
        return;
    Progress(QStringLiteral("Boxy: GPS, režimy a odpovědi (%1)").arg(boxes.size()));
    // Positions are limited to 60 days even when the measured history is longer, which keeps the
    // table small.
    const int days = std::min(FOptions.Days, 60);
    const QDate today = now.date();
    {
        BatchInsert gps(db, QStringLiteral("QorObjectGPS"), {"object_sn", "dt", "latitude", "longitude"});
        BatchInsert serv(db, QStringLiteral("objectdataservis"), {"object_sn", "dt", "idvar", "value"});
        // Counts from 1. It selects the silent box and shifts the route of each other box.
        int k = 0;
        for (const RBox& b : boxes) {
            ++k;
            // A day's route between two Czech towns, a fix every 20 minutes
            // of the working day; the first box stays silent (no fixes).
            for (int d = days; d >= 0; --d) {
                const QDate day = today.addDays(-d);
                // Service records and route of a day hang on this start at 06:00.
                const QDateTime start(day, QTime(6, 0));
                serv.Add({b.Sn, start, 28679, 1});
                serv.Add({b.Sn, start, 28681, 1});
                serv.Add({b.Sn, start.addSecs(20 * 60), 28681, 0});
                serv.Add({b.Sn, QDateTime(day, QTime(18, 0)), 28679, 2});
                // The service records above are still written for the silent box; only its
                // positions are left out.
                if (k == 1)
                    continue;
                // Both ends are included, so a complete day has 37 fixes between 06:00 and 18:00.
                for (int m = 0; m <= 12 * 60; m += 20) {
                    const QDateTime t = start.addSecs(qint64(m) * 60);
                    // On the current day the route ends at the present moment, so there are no
                    // positions from the future.
                    if (t > now)
                        break;
                    // Share of the way covered: 0 at 06:00, 0.5 at noon and 1 at 18:00.
                    const double f = m / 720.0;
                    // Straight line between the two end points. The latitude offset keeps the
                    // boxes apart on a map, and the longitude offset changes daily in five steps
                    // so that the days do not lie on top of each other.
                    gps.Add({b.Sn, t, 50.0755 + (49.1951 - 50.0755) * f + 0.01 * k,
                             14.4378 + (16.6068 - 14.4378) * f + 0.01 * ((d + k) % 5)});
                }
            }
        }
    }
    Exec(db, QStringLiteral("UPDATE Object SET save_datalogger = :t WHERE customer_id = :c AND object_type = :k"),
         {{QStringLiteral("t"), now.addSecs(-300)}, {QStringLiteral("c"), c}, {QStringLiteral("k"), QString::fromUtf8(kBox.Name)}});
    // The boxes' logger is read over the box connection; its firmware reply
    // carries the version at 43 after the mark at 29.
    QSet<int> loggers;
    // Several boxes can hang on one logger, so the set collects each logger once.
    for (const RBox& b : boxes)
        loggers.insert(b.LoggerId);
    {
        BatchInsert task(db, QStringLiteral("QorTask"), {"device_sn", "device_type", "message", "dt_reply"});
        for (const RBox& b : boxes) {
            // remove() returns false once the id is gone, so the logger is updated and its reply
            // written only for its first box.
            if (!loggers.remove(b.LoggerId))
                continue;
            Exec(db, QStringLiteral("UPDATE Datalogger SET connection_type = 7 WHERE datalogger_id = :d"),
                 {{QStringLiteral("d"), b.LoggerId}});
            // The lengths matter: 28 characters of filling put the mark at position 29, and the
            // mark's 5 characters plus 9 more put the version at 43, counted from 1.
            task.Add({b.LoggerAddress, 106, QString(28, u'0') + QStringLiteral("X101F") + QString(9, u'0') + QStringLiteral("23;ok"),
                      now.addDays(-2)});
            if (c == 161)
                task.Add({b.LoggerSn, 208, QStringLiteral("R;1;2;3;4;5;3512;0.7;ok"), now.addDays(-1)});
        }
        if (c == 161)
            for (int i = 0; i < boxes.size(); ++i)
                task.Add({boxes.at(i).ModulSn, 208, QStringLiteral("R;1;2;3;4;5;%1;0.7").arg(3500 + i), now.addSecs(-3600 * (i + 1))});
    }
    // The batches below have no block of their own and are flushed when the function returns,
    // before the caller goes on.
    if (c != 161)
        return;
    // Trip orders of the last days: most scanned by their own box, some by
    // another, some not at all, one without a box; start and stop codes.
    BatchInsert orders(db, QStringLiteral("PELX_PRIKAZ_JIZDY_BACKUP"),
                       {"prikaz_jizdy", "ozn_dok", "rok_dok", "datum_trasy", "trasa", "ridic", "spz", "object_sn", "arli_ok",
                        "arli_chyba", "pobocka"});
    BatchInsert msgs(db, QStringLiteral("QORD_MESSAGE"), {"message_id", "source", "barcode", "message_type", "send", "inserted"});
    // Raised before use, so the first order is 500001. The same number appears in the document
    // name, the barcodes and the messages, which is what links them.
    qint64 order = 500000;
    int message = 0;
    for (int d = 3; d >= 0; --d) {
        const QDate day = today.addDays(-d);
        // Runs one step past the last box on purpose; that extra round makes the order without a
        // box.
        for (int i = 0; i <= boxes.size(); ++i) {
            ++order;
            const bool withoutBox = i == boxes.size();
            const QString sn = withoutBox ? QString() : boxes.at(i).Sn;
            // Start times spread from 07:15 to 14:15 and repeat after eight orders.
            const QDateTime at(day, QTime(7 + i % 8, 15));
            const QString code = QStringLiteral("ARLI%1").arg(order);
            // An order without a box stores a null serial number and not an empty text.
            orders.Add({order, QStringLiteral("PKJ-%1").arg(order), day.year(), at, QStringLiteral("Praha – Brno"),
                        QStringLiteral("Řidič %1").arg(i + 1), QStringLiteral("1A%1").arg(1000 + i), withoutBox ? QVariant() : QVariant(sn),
                        code, QStringLiteral("ERR%1").arg(order), QStringLiteral("Praha")});
            // Adding the day moves the pattern along, so the same box shows a different case each
            // day: box 0 gives 3, 2, 1, 0 over the four days.
            const int kind = (i + d) % 5;  // 0..2 own box, 3 another box, 4 not scanned
            if (!withoutBox && kind <= 3) {
                // The other box is the next one in the list, and the last wraps round to the
                // first.
                const QString source = kind == 3 ? boxes.at((i + 1) % boxes.size()).Sn : sn;
                msgs.Add({++message, source, code, 1, at.addSecs(600), at.addSecs(605)});
                msgs.Add({++message, source, QStringLiteral("PKJ:%1").arg(order), 1, at.addSecs(700), at.addSecs(705)});
                // Case 2 gets no end message, so that trip stays open; the other scanned ones end
                // three hours after the order time.
                if (kind != 2)
                    msgs.Add({++message, source, QStringLiteral("ZOL:5:%1").arg(order), 1, at.addSecs(3 * 3600),
                              at.addSecs(3 * 3600 + 5)});
            }
        }
    }
}

// Writes the measured history from midnight FOptions.Days days ago up to now. SQLite gets each row
// through its C interface, PostgreSQL generates the rows on the server, and both add to DataRows.
// The two ways use the same curve but different random numbers.
void TqorDemoBuilder::FillRecordedData(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const bool sqlite = TqorSqlDialect::EngineOf(db) == TqorSqlEngine::seSQLite;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate lastDay = now.date();
    // Both ends count, so 30 days means 31 calendar days with the last one incomplete.
    const QDate firstDay = lastDay.addDays(-FOptions.Days);

    // Objects with history, as Fill planned them (the same order and kinds).
    struct H {
        int ObjectId;
        QString Sn;
        const Kind* K;
        int Minutes;
    };
    QList<H> list;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT object_id, object_sn, object_type, save_interval_on FROM Object ORDER BY object_id")))
            throw EqorDatabaseError(q.lastError().text());
        while (q.next()) {
            const QString type = q.value(2).toString();
            const Kind* k = KindOfType(type);
            if (FOptions.Large && q.value(0).toInt() != 1)
                continue;  // the large installation: one object with a year of minute data
            if (type == QString::fromUtf8(kTestChamberType))
                continue;
            // The save interval is kept in seconds; the history steps by minutes.
            list.append({q.value(0).toInt(), q.value(1).toString(), k, std::max(1, q.value(3).toInt() / 60)});
        }
    }
    Progress(QStringLiteral("Naměřená data (%1 objektů, %2 dní)").arg(list.size()).arg(FOptions.Days));

    if (sqlite) {
        // Direct access to the driver's SQLite handle saves the cost of Qt's value conversion on
        // each of the many rows. The handle still belongs to Qt and must not be closed here.
        sqlite3* h = nullptr;
        const QVariant hv = db.driver()->handle();
        // The type name is compared before the cast, because the handle is an untyped variant and
        // a different driver would return another pointer type.
        if (hv.isValid() && qstrcmp(hv.typeName(), "sqlite3*") == 0)
            h = *static_cast<sqlite3* const*>(hv.data());
        if (!h)
            throw EqorDatabaseError(QStringLiteral("SQLite není k dispozici"));
        for (const H& o : list) {
            const int channels = static_cast<int>(o.K->Channels.size());
            QString cols = QStringLiteral("customer_id, object_id, object_sn, time_object, objectstate, savereason");
            QString marks = QStringLiteral("?,?,?,?,1,0");
            // Each channel adds a pair of columns. Only the value is a parameter; the state is
            // always 1, which fits because sampled values stay inside their limits.
            for (int i = 0; i < channels; ++i) {
                cols += QStringLiteral(", value%1, state%1").arg(i);
                marks += QStringLiteral(",?,1");
            }
            const QByteArray sql = QStringLiteral("INSERT INTO ObjectDataUser (%1) VALUES (%2)").arg(cols, marks).toUtf8();
            // One statement per object, since the number of columns depends on its kind; it is
            // then reused for all rows of that object.
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
                throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
            const QByteArray sn = o.Sn.toUtf8();
            // Seeded with the object id, so the random sequence of an object is the same in each
            // build.
            QRandomGenerator rnd(static_cast<quint32>(o.ObjectId));
            char stamp[32];
            for (QDate d = firstDay; d <= lastDay; d = d.addDays(1)) {
                const QByteArray day = d.toString(Qt::ISODate).toLatin1();
                // A full day has 96 rows at 15 minutes and 1440 at one minute.
                for (int m = 0; m < 1440; m += o.Minutes) {
                    // Stops the current day after the present minute; the history holds nothing
                    // from the future.
                    if (d == lastDay && m > now.time().hour() * 60 + now.time().minute())
                        break;
                    // Same text form as Qt's SQLite driver uses for a QDateTime, ISO with
                    // milliseconds. SQLite compares times as text, so a different form would break
                    // the lookup in FeedOnce. The result has 23 characters and fits the buffer.
                    std::snprintf(stamp, sizeof stamp, "%sT%02d:%02d:00.000", day.constData(), m / 60, m % 60);
                    sqlite3_bind_int(st, 1, FOptions.CustomerId);
                    sqlite3_bind_int(st, 2, o.ObjectId);
                    // SQLITE_STATIC lets SQLite use the bytes without copying; they outlive the
                    // statement. The time stamp below changes with each row and is copied instead.
                    sqlite3_bind_text(st, 3, sn.constData(), static_cast<int>(sn.size()), SQLITE_STATIC);
                    sqlite3_bind_text(st, 4, stamp, -1, SQLITE_TRANSIENT);
                    // Parameters count from 1 and the first four are taken, so channel i is number
                    // 5 + i. One random number is drawn per channel, doors included.
                    for (int i = 0; i < channels; ++i)
                        sqlite3_bind_double(st, 5 + i, Sample(o.K->Channels.at(i), m * 60, rnd.generate()));
                    if (sqlite3_step(st) != SQLITE_DONE) {
                        // The message has to be fetched before finalize, which may change the
                        // connection's last error.
                        const QString e = QString::fromUtf8(sqlite3_errmsg(h));
                        sqlite3_finalize(st);
                        throw EqorDatabaseError(e);
                    }
                    // A statement must be reset before new values can be bound to it.
                    sqlite3_reset(st);
                    ++DataRows;
                }
            }
            sqlite3_finalize(st);
        }
        return;
    }

    // PostgreSQL generates the series itself; every value is a parameter.
    for (const H& o : list) {
        QString cols = QStringLiteral("customer_id, object_id, object_sn, time_object, objectstate, savereason");
        // The casts are needed because a bare parameter in a SELECT list gives PostgreSQL no type
        // to work with. The g stands for the time from generate_series.
        QString vals = QStringLiteral("CAST(:c AS INTEGER), CAST(:o AS INTEGER), CAST(:sn AS VARCHAR), g, 1, 0");
        // The series starts at midnight of the first day and ends at the last step that is not
        // later than now.
        TqorParams params{{QStringLiteral("c"), FOptions.CustomerId},
                          {QStringLiteral("o"), o.ObjectId},
                          {QStringLiteral("sn"), o.Sn},
                          {QStringLiteral("from"), QDateTime(firstDay, QTime(0, 0))},
                          {QStringLiteral("to"), now},
                          {QStringLiteral("step"), QStringLiteral("%1 minutes").arg(o.Minutes)}};
        // Parameters carry the channel number, such as b0, a0 and n0, so several channels can
        // share one statement.
        for (int i = 0; i < o.K->Channels.size(); ++i) {
            const Channel& ch = o.K->Channels.at(i);
            cols += QStringLiteral(", value%1, state%1").arg(i);
            if (ch.ElementType >= 16) {
                // Evaluated anew for each row; the rate of one percent is close to the one in 97
                // of Sample.
                vals += QStringLiteral(", CASE WHEN random() < 0.01 THEN 1 ELSE 0 END, 1");
            } else {
                // The formula of Sample written in SQL: the time of day in seconds drives the sine
                // and random() the noise. The cast to NUMERIC is there because PostgreSQL rounds
                // to a given number of decimals only for that type.
                vals += QStringLiteral(", ROUND(CAST(CAST(:b%1 AS DOUBLE PRECISION) + CAST(:a%1 AS DOUBLE PRECISION) * "
                                       "sin(2 * pi() * EXTRACT(EPOCH FROM CAST(g AS TIME)) / 86400.0) + "
                                       "(random() - 0.5) * CAST(:n%1 AS DOUBLE PRECISION) AS NUMERIC), 2), 1")
                            .arg(i);
                params.Add(QStringLiteral("b%1").arg(i), ch.Base);
                params.Add(QStringLiteral("a%1").arg(i), ch.Amplitude);
                params.Add(QStringLiteral("n%1").arg(i), ch.Noise);
            }
        }
        QSqlQuery q(db);
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("INSERT INTO ObjectDataUser (%1) SELECT %2 FROM generate_series("
                                              "date_trunc('minute', CAST(:from AS TIMESTAMP)), CAST(:to AS TIMESTAMP), "
                                              "CAST(:step AS INTERVAL)) AS g")
                                   .arg(cols, vals),
                               params);
        // The server reports how many rows the series produced, so nothing has to be counted here.
        DataRows += q.numRowsAffected();
    }
}

// Writes the program's configuration for the database just built. The connection data must agree
// with the options Build used, since both come from the same FOptions.
void TqorDemoBuilder::WriteConfig() const
{
    if (FOptions.ConfigFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(FOptions.ConfigFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so an older
    // configuration survives a failure on the way.
    QSaveFile f(FOptions.ConfigFile);
    if (!f.open(QIODevice::WriteOnly))
        throw EqorDatabaseError(QStringLiteral("Konfigurační soubor %1 nelze zapsat: %2").arg(FOptions.ConfigFile, f.errorString()));
    // The file may carry the database password: the owner alone reads it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QXmlStreamWriter w(&f);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("xml"));
    w.writeStartElement(QStringLiteral("application"));
    w.writeStartElement(QStringLiteral("language"));
    w.writeAttribute(QStringLiteral("value"), QStringLiteral("CZ"));
    w.writeEndElement();
    // These entries describe a server connection, so they are left out for an SQLite demo.
    if (FOptions.Laboratory && FOptions.PostgreSQL) {
        // The measured-data picker reads the laboratory's table in the demo
        // database, on the demo server's port whatever its address.
        const std::pair<const char*, QString> lab[] = {{"CvLabHost", FOptions.Host},
                                                       {"CvLabDatabase", FOptions.Database},
                                                       {"CvLabUser", FOptions.User},
                                                       {"CvLabPassword", FOptions.Password},
                                                       {"CvLabLocalPort", QString::number(FOptions.Port)},
                                                       {"CvLabRemotePort", QString::number(FOptions.Port)}};
        for (const auto& [key, v] : lab) {
            // An empty setting is omitted, which leaves the element out entirely and does not
            // write it with an empty value.
            if (v.isEmpty())
                continue;
            w.writeStartElement(QLatin1String(key));
            w.writeAttribute(QStringLiteral("value"), v);
            w.writeEndElement();
        }
    }
    // User and password stand once at the application level, while the server and database name
    // are given per customer below.
    if (FOptions.PostgreSQL) {
        w.writeStartElement(QStringLiteral("database"));
        w.writeStartElement(QStringLiteral("user"));
        w.writeAttribute(QStringLiteral("value"), FOptions.User);
        w.writeEndElement();
        if (!FOptions.Password.isEmpty()) {
            w.writeStartElement(QStringLiteral("password"));
            w.writeAttribute(QStringLiteral("value"), FOptions.Password);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();  // application
    w.writeStartElement(QStringLiteral("customers"));
    // Writes the usual form of a setting in this file, an element with its text in a value
    // attribute.
    auto value = [&](const char* name, const QString& v) {
        w.writeStartElement(QString::fromLatin1(name));
        w.writeAttribute(QStringLiteral("value"), v);
        w.writeEndElement();
    };
    // Both customers share the client id and database; only the customer number differs.
    const auto customer = [&](int id) {
        w.writeStartElement(QStringLiteral("customer"));
        value("customer_id", QString::number(id));
        value("client_id", QString::number(FOptions.ClientId));
        w.writeStartElement(QStringLiteral("database"));
        // For SQLite the address is the word "local" with port 0, as there is no server to name.
        value("server_ip_address", FOptions.PostgreSQL ? FOptions.Host : QStringLiteral("local"));
        value("server_port", QString::number(FOptions.PostgreSQL ? FOptions.Port : 0));
        value("database_name", FOptions.Database);
        w.writeEndElement();  // database
        w.writeEndElement();  // customer
    };
    customer(FOptions.CustomerId);
    // The laboratory's customer lives in the same database.
    if (FOptions.Laboratory && FOptions.CustomerId != 900)
        customer(900);
    w.writeEndElement();  // customers
    w.writeEndElement();  // xml
    w.writeEndDocument();
    // Write errors made along the way also show up here, because commit() refuses to replace the
    // file after one.
    if (!f.commit())
        throw EqorDatabaseError(QStringLiteral("Konfigurační soubor %1 nelze zapsat: %2").arg(FOptions.ConfigFile, f.errorString()));
}

// Puts two sample files into the folder, creating it if needed. The measurement carries the serial
// number of object 1, so it belongs to an object that the demo database contains.
void TqorDemoBuilder::WriteValidationSamples(const QString& folder) const
{
    if (!QDir().mkpath(folder))
        throw EqorError(QStringLiteral("Složku %1 nelze vytvořit.").arg(folder));
    // Four hours of measurement that ended an hour ago, on whole hours.
    QDateTime start = QDateTime::currentDateTime().addSecs(-5 * 3600);
    // Cutting off the minutes moves the start back by up to an hour: at 14:37 the start is 09:00
    // and the four hours end at 13:00.
    start.setTime(QTime(start.time().hour(), 0));
    const std::pair<const char*, QByteArray> files[] = {
        {kDemoValidationFile, DemoValidationMeasurement(DemoObjectSn(1), start, 240)},
        {kDemoValidationPictureFile, DemoValidationPicture()}};
    for (const auto& [name, bytes] : files) {
        QSaveFile f(QDir(folder).filePath(QLatin1String(name)));
        // The three steps run in order and stop at the first failure. A short write counts as one
        // too, and then the target is not replaced.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw EqorError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(f.fileName(), f.errorString()));
    }
}

// Opens a database built earlier and returns the name of the connection, which stays open. The
// caller has to close and remove it, as FeedOnce does on both its success and its failure path.
QString TqorDemoBuilder::OpenExisting() const
{
    if (!TDataBaseConnection::IsValidDatabaseName(FOptions.Database))
        throw EqorDatabaseError(QStringLiteral("Název databáze \"%1\" je neplatný.").arg(FOptions.Database));
    const QString conn = NewConnectionName(QStringLiteral("demo_feed"));
    QSqlDatabase db;
    if (!FOptions.PostgreSQL) {
        const QString file = TDataBaseConnection::EmbeddedDatabaseFile(FOptions.Database);
        // SQLite would create an empty file when opening a missing one, so the absence has to be
        // found out first.
        if (!QFileInfo::exists(file))
            throw EqorDatabaseError(QStringLiteral("Databáze %1 neexistuje (%2).").arg(FOptions.Database, file));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(file);
        // The running program reads the same file: wait for its locks.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(FOptions.Host);
        db.setPort(FOptions.Port);
        db.setUserName(FOptions.User);
        db.setPassword(FOptions.Password);
        db.setDatabaseName(FOptions.Database);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!db.open()) {
        // The text is read before the handle is cleared, and the handle must be cleared before the
        // connection can be removed.
        const QString e = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(conn);
        throw EqorDatabaseError(QStringLiteral("Databázi %1 nelze otevřít: %2").arg(FOptions.Database, e));
    }
    // The session works in local time, as Build set it, so the times written here line up with the
    // history.
    if (FOptions.PostgreSQL)
        Exec(db, QStringLiteral("SELECT set_config('TimeZone', :tz, false)"),
             {{QStringLiteral("tz"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}});
    return conn;
}

// Writes one round of live values with the matching history rows and returns how many elements
// were updated. All of it is one transaction, so a reader sees either the old round or the new
// one.
int TqorDemoBuilder::FeedOnce(const QDateTime& now)
{
    const QString conn = OpenExisting();
    int written = 0;
    try {
        // Handles and queries live inside the try block, so they are gone by the time either path
        // below removes the connection.
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        struct Row {
            int ObjectId;
            QString Sn;
            const Kind* K;
            QList<QPair<int, int>> Elements;  // element_id, channel
        };
        // Read completely before the updates start, so no open result set is in the way of the
        // writes.
        QList<Row> rows;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            TqorDataSet::ExecQuery(q,
                                   // The element's index is its channel, whatever
                                   // order number the object element has.
                                   QStringLiteral("SELECT o.object_id, o.object_sn, o.object_type, oe.element_id, "
                                                  "e.index_id FROM Object o JOIN ObjectElement oe ON "
                                                  "oe.customer_id = o.customer_id AND oe.object_id = o.object_id "
                                                  "JOIN Element e ON e.customer_id = oe.customer_id AND "
                                                  "e.element_id = oe.element_id "
                                                  "WHERE o.customer_id = :c ORDER BY o.object_id, e.index_id"),
                                   {{QStringLiteral("c"), FOptions.CustomerId}});
            while (q.next()) {
                const int id = q.value(0).toInt();
                // A new entry starts when the object id changes. That works only because the query
                // sorts by object_id; without it an object would be split into several entries.
                if (rows.isEmpty() || rows.last().ObjectId != id)
                    rows.append({id, q.value(1).toString(), KindOfType(q.value(2).toString()), {}});
                rows.last().Elements.append({q.value(3).toInt(), q.value(4).toInt()});
            }
        }
        // Whole seconds: the time stamp the program compares stays exact on both engines.
        const QDateTime stamp = now.addMSecs(-now.time().msec());
        const qint64 secsOfDay = stamp.time().msecsSinceStartOfDay() / 1000;
        if (!db.transaction())
            throw EqorDatabaseError(db.lastError().text());
        QSqlQuery element(db);
        // Prepared once and bound anew for each element, which saves parsing the same statement
        // again.
        element.prepare(QStringLiteral("UPDATE DataOnline SET value = :v, state = :s, time_pc = :pc, "
                                       "time_datalogger = :t, timestamp_changed = :pc "
                                       "WHERE customer_id = :c AND element_id = :e"));
        QSqlQuery object(db);
        object.prepare(QStringLiteral("UPDATE ObjectOnline SET state = :s, timestamp_changed = :t "
                                      "WHERE customer_id = :c AND object_id = :o"));
        for (const Row& r : std::as_const(rows)) {
            // The seed depends only on object and second, so a repeated pass in the same second
            // computes the same values. The factor keeps the seeds of neighbouring objects far
            // apart.
            QRandomGenerator rnd(static_cast<quint32>(r.ObjectId * 7919 + secsOfDay));
            int objectState = 1;
            QList<QPair<double, int>> values;  // by channel index
            for (const auto& [elementId, channel] : r.Elements) {
                // Guards the list access below against an index the kind does not have. The test
                // logger numbers its elements up to 159, while the kinds have at most five
                // channels.
                if (channel < 0 || channel >= r.K->Channels.size())
                    continue;
                const Channel& ch = r.K->Channels.at(channel);
                double v = Sample(ch, secsOfDay, rnd.generate());
                int state = 1;
                // Applies to the first channel only. Ids 4, 17 and 30 go midway between alarm and
                // crash limit, a fridge to (8 + 10) / 2 = 9.0 and state 9. Ids 6 and 25 go two
                // above the crash limit, a fridge to 12.0 and state 12.
                if (ch.ElementType < 16) {
                    // A few objects out of their limits, always the same ones.
                    if (channel == 0 && r.ObjectId % 13 == 4)
                        v = std::round((ch.AlarmMax + ch.CrashMax) / 2.0 * 100.0) / 100.0;
                    else if (channel == 0 && r.ObjectId % 19 == 6)
                        v = ch.CrashMax + 2.0;
                    // Rated after the value may have been replaced, so the stored state always
                    // fits the stored value.
                    state = AnalogState(ch, v);
                }
                // Taking the largest code works because the crash states 11 and 12 are above the
                // alarm states 8 and 9, and those above 1.
                objectState = std::max(objectState, state);
                // Pads channels that have no element with value 0 and state 0. A list index must
                // equal the channel number, as it becomes the number of the value column.
                while (values.size() <= channel)
                    values.append({0.0, 0});
                values[channel] = {v, state};
                element.bindValue(QStringLiteral(":v"), v);
                element.bindValue(QStringLiteral(":s"), state);
                element.bindValue(QStringLiteral(":pc"), now);
                // The logger's time gets the whole-second stamp that the history row uses too,
                // while the workstation's time keeps its milliseconds.
                element.bindValue(QStringLiteral(":t"), stamp);
                element.bindValue(QStringLiteral(":c"), FOptions.CustomerId);
                element.bindValue(QStringLiteral(":e"), elementId);
                Exec(element);
                ++written;
            }
            // Written for each object, also when none of its elements passed the check above; its
            // state is then 1.
            object.bindValue(QStringLiteral(":s"), objectState);
            object.bindValue(QStringLiteral(":t"), now);
            object.bindValue(QStringLiteral(":c"), FOptions.CustomerId);
            object.bindValue(QStringLiteral(":o"), r.ObjectId);
            Exec(object);
            // No channel values means nothing to record, so there is no history row for this
            // object.
            if (values.isEmpty())
                continue;
            QString cols = QStringLiteral("customer_id, object_id, object_sn, time_object, objectstate, savereason");
            QString marks = QStringLiteral(":c, :o, :sn, :t, :st, 0");
            TqorParams p{{QStringLiteral("c"), FOptions.CustomerId},
                         {QStringLiteral("o"), r.ObjectId},
                         {QStringLiteral("sn"), r.Sn},
                         {QStringLiteral("t"), stamp},
                         {QStringLiteral("st"), objectState}};
            // Column n receives entry n of the list, the same layout FillRecordedData uses.
            for (int i = 0; i < values.size(); ++i) {
                cols += QStringLiteral(", value%1, state%1").arg(i);
                marks += QStringLiteral(", :v%1, :s%1").arg(i);
                p.Add(QStringLiteral("v%1").arg(i), values.at(i).first);
                p.Add(QStringLiteral("s%1").arg(i), values.at(i).second);
            }
            // A second pass within the same second keeps the first row.
            QSqlQuery exists(db);
            TqorDataSet::ExecQuery(exists,
                                   QStringLiteral("SELECT COUNT(*) FROM ObjectDataUser WHERE object_sn = :sn AND time_object = :t"),
                                   {{QStringLiteral("sn"), r.Sn}, {QStringLiteral("t"), stamp}});
            // Only the history insert is skipped; the live tables have already been updated with
            // the same values.
            if (exists.next() && exists.value(0).toInt() > 0)
                continue;
            QSqlQuery insert(db);
            TqorDataSet::ExecQuery(insert, QStringLiteral("INSERT INTO ObjectDataUser (%1) VALUES (%2)").arg(cols, marks), p);
        }
        // The cached tables that changed.
        QSqlQuery state(db);
        // Both live tables are marked with one statement inside the same transaction, so the mark
        // becomes visible together with the values.
        TqorDataSet::ExecQuery(state,
                               QStringLiteral("UPDATE TableState SET timestamp_changed = :t "
                                              "WHERE table_name IN ('DataOnline', 'ObjectOnline')"),
                               {{QStringLiteral("t"), now}});
        if (!db.commit())
            throw EqorDatabaseError(db.lastError().text());
    } catch (...) {
        {
            // The rollback comes before the connection is removed, and the separate block ends the
            // handle in time for that.
            QSqlDatabase db = QSqlDatabase::database(conn, false);
            if (db.isOpen())
                db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
        throw;
    }
    {
        // The block again makes sure that no handle is left when the connection is removed.
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return written;
}
