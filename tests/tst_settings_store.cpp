/*
 * Checks the JSON settings store end to end inside a TestEnvironment: which bytes
 * read_app_settings accepts and how it turns members into text, the exact bytes
 * serialize_app_settings and write_app_settings produce, and how writing behaves when the store is
 * a chain of links, sits on a full or read-only disk, or has lost or blocked folders. Data-driven
 * slots feed bytes or AppSettings rows through QFETCH. Helpers lay the store down as raw bytes or
 * as links to a file elsewhere. Results are compared as readable text through shown and also
 * directly, so a failure prints the entries while order and values still count.
 */
#include "core/files/paths.h"
#include "core/files/settings_store.h"

#include "support/small_file_system.h"
#include "support/test_env.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Lets AppSettings be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(AppSettings)

namespace {

// Keeps the pairs in the listed order; the tests pass string literals that convert to QString.
AppSettings settings(std::initializer_list<std::pair<QString, QString>> entries) { return AppSettings(entries); }

// Renders entries in iteration order as key=value joined by " | ", so a failing QCOMPARE prints a
// readable difference; an empty AppSettings gives an empty string.
QString shown(const AppSettings &data)
{
    QStringList parts;
    for (const auto &[key, value] : data)
        parts.append(key + QStringLiteral("=") + value);
    return parts.join(QStringLiteral(" | "));
}

// Writes raw bytes at the store's place below the test home without going through serialization,
// so malformed stores can be set up and read back.
void write_store(const TestEnvironment &env, const QByteArray &bytes)
{
    env.write_file(QStringLiteral(".config/CorvaneAlsaEditor/settings.json"), bytes);
}

QByteArray nested(int depth, const QByteArray &innermost)
{
    // Wraps innermost in depth objects, each under key a, in compact form: nested(2, "1") gives
    // {"a":{"a":1}}. Compact form matters because a nested value is expected back as compact JSON
    // text.
    return QByteArray("{\"a\":").repeated(depth) + innermost + QByteArray("}").repeated(depth);
}

// A valid store of exactly the given size: one entry, then blanks.
QByteArray padded_store(qint64 size)
{
    QByteArray bytes(R"({"a": "b"})");
    // The entry takes 10 bytes, so padded_store(12) gives the entry plus two spaces; trailing
    // blanks are JSON whitespace, so only the total size decides whether the store is read.
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// What a link says, as written (not resolved).
QByteArray link_text(const QString &link)
{
    char text[4096];
    // readlink writes no terminating NUL, so the returned length bounds the text; any failure,
    // such as the path not being a link, yields an empty array.
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), text, sizeof text);
    return length < 0 ? QByteArray() : QByteArray(text, length);
}

mode_t permission_bits(const QString &path)
{
    struct stat status = {};
    // lstat does not follow links, so a link at path aborts the test instead of reporting its
    // target's mode; the mask 07777 keeps the permission, setuid, setgid and sticky bits.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        qFatal("%s is no regular file", qPrintable(path));
    return status.st_mode & 07777;
}

QStringList all_entries(const QString &folder)
{
    // Hidden and system entries are listed too, so a leftover dot-file or temporary beside the
    // store shows up in a comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The store as a link to a mode-600 file kept elsewhere: a store's folder
// link -> a relative link beside the file -> the file.
QString link_store_to(const QString &folder, const QByteArray &bytes)
{
    const QString file = folder + QStringLiteral("/real/settings.json");
    const QString middle = folder + QStringLiteral("/settings.json");
    QDir().mkpath(folder + QStringLiteral("/real"));
    // The store's own folder must exist before the outer link can be created in it.
    QDir().mkpath(SETTINGS_DIR());
    QFile out(file);
    // Mode 600 is set explicitly so a later check can prove a write kept it instead of applying
    // default permissions.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()
        || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        qFatal("cannot write %s", qPrintable(file));
    // The middle link is relative and resolves against its own folder;
    // writes_through_a_linked_store_keeping_its_mode checks its text is still "real/settings.json"
    // afterwards.
    if (::symlink("real/settings.json", QFile::encodeName(middle).constData()) != 0
        || !QFile::link(middle, SETTINGS_FILE()))
        qFatal("cannot link the store to %s", qPrintable(file));
    return file;
}

} // namespace

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_only_clean_objects_data();
    void reads_only_clean_objects();
    void serializes_exact_bytes_data();
    void serializes_exact_bytes();
    void round_trips_escapes_and_non_ascii();
    void carries_foreign_keys_as_text();
    void reads_special_stores_as_empty_data();
    void reads_special_stores_as_empty();
    void replaces_an_unusable_store();
    void writes_through_a_linked_store_keeping_its_mode();
    void failed_write_keeps_the_linked_store_data();
    void failed_write_keeps_the_linked_store();
    void recreates_deleted_folders_on_write();
    void ignores_write_failures();
    void sets_in_place_or_appends();
};

// Every rejected row expects an empty AppSettings, so a bad store never fails loudly: a missing
// file, a non-object, malformed JSON, bad or overlong UTF-8, a byte-order mark, and over-deep or
// over-size input all read as no settings.
void SettingsStoreTest::reads_only_clean_objects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AppSettings>("expected");
    const AppSettings none;
    // A null QByteArray marks the missing case: the test method then writes no file at all, unlike
    // an empty but non-null array.
    QTest::newRow("missing") << QByteArray() << none;
    QTest::newRow("array") << QByteArray(R"(["last_config_path"])") << none;
    QTest::newRow("bare string") << QByteArray(R"("/etc/a.inf")") << none;
    QTest::newRow("number") << QByteArray("12") << none;
    QTest::newRow("null") << QByteArray("null") << none;
    QTest::newRow("invalid json") << QByteArray(R"({"last_config_path": "/a",})") << none;
    QTest::newRow("trailing text") << QByteArray(R"({"a": "b"} x)") << none;
    QTest::newRow("not utf-8") << QByteArray("{\"a\": \"\xff\"}") << none;
    QTest::newRow("overlong utf-8") << QByteArray("{\"a\": \"\xc0\xaf\"}") << none;
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{\"a\": \"b\"}") << none;
    QTest::newRow("empty object") << QByteArray("{}") << none;
    QTest::newRow("file order kept") << QByteArray(R"({"z": "1", "a": "2"})") << settings({{"z", "1"}, {"a", "2"}});
    QTest::newRow("null members skipped")
        << QByteArray(R"({"last_config_path": null, "b": "x"})") << settings({{"b", "x"}});
    // A repeated key keeps the position of its first appearance and the value of its last; a last
    // value of null removes the key altogether, as the next row shows.
    QTest::newRow("repeated key: first place, last value")
        << QByteArray(R"({"a": "1", "b": "2", "a": "3"})") << settings({{"a", "3"}, {"b", "2"}});
    QTest::newRow("repeated key ending in null")
        << QByteArray(R"({"a": "1", "b": "2", "a": null})") << settings({{"b", "2"}});
    // Scalars come back as text in the spellings shown: 1e3 as 1000.0 and the booleans as True and
    // False, not as the JSON words.
    QTest::newRow("scalars as text")
        << QByteArray(R"({"i": -7, "f": 1.5, "e": 1e3, "t": true, "n": false})")
        << settings({{"i", "-7"}, {"f", "1.5"}, {"e", "1000.0"}, {"t", "True"}, {"n", "False"}});
    QTest::newRow("nested values as compact json") << QByteArray(R"({"l": [1, "é", null], "o": {"k": {"x": 2}}})")
                                                   << settings({{"l", R"([1,"é",null])"}, {"o", R"({"k":{"x":2}})"}});
    QTest::newRow("escapes decoded") << QByteArray(R"({"p\u00e9": "a\"b\\c\n\u0001\ud83c\udfb5"})")
                                     << settings({{"pé", "a\"b\\c\n\x01🎵"}});
    const int deepest = SETTINGS_STORE_MAX_DEPTH;
    // With exactly deepest levels, the value under the outer key holds deepest-1 levels and is
    // expected back as compact JSON text; one more level, or 100000, makes the whole store read as
    // empty.
    QTest::newRow("nested as deep as allowed") << nested(deepest, "1") << settings({{"a", nested(deepest - 1, "1")}});
    QTest::newRow("nested one level too deep") << nested(deepest + 1, "1") << none;
    QTest::newRow("nested 100000 levels deep") << nested(100000, "1") << none;
    // A thousand [ characters inside a string must not count toward the depth limit.
    QTest::newRow("brackets inside strings are text") << QByteArray(R"({"a": "[{\"[)" + QByteArray(1000, '[') + R"("})")
                                                      << settings({{"a", "[{\"[" + QString(1000, '[')}});
    // The limit is inclusive: a store of exactly SETTINGS_STORE_MAX_BYTES bytes is read, one byte
    // more is not.
    QTest::newRow("exactly the size limit") << padded_store(SETTINGS_STORE_MAX_BYTES) << settings({{"a", "b"}});
    QTest::newRow("one byte over the size limit") << padded_store(SETTINGS_STORE_MAX_BYTES + 1) << none;
}

void SettingsStoreTest::reads_only_clean_objects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(AppSettings, expected);
    TestEnvironment env;
    if (!bytes.isNull())
        write_store(env, bytes);
    // The second read, compared directly, also shows that reading leaves the store as it was for a
    // later read.
    QCOMPARE(shown(read_app_settings()), shown(expected));
    QVERIFY(read_app_settings() == expected);
}

// Expected text is pretty-printed with a two-space indent, one member per line and no trailing
// newline; an empty store is exactly {}.
void SettingsStoreTest::serializes_exact_bytes_data()
{
    QTest::addColumn<AppSettings>("data");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << AppSettings() << QByteArray("{}");
    QTest::newRow("one entry") << settings({{"last_config_path", "/etc/vindle/corvane/syncalsa_setting.inf"}})
                               << QByteArray(
                                      "{\n  \"last_config_path\": \"/etc/vindle/corvane/syncalsa_setting.inf\"\n}");
    QTest::newRow("order kept") << settings({{"z", "1"}, {"a", ""}})
                                << QByteArray("{\n  \"z\": \"1\",\n  \"a\": \"\"\n}");
    // Only the quote, the backslash and the five short control escapes are abbreviated; "/" is
    // left as it is.
    QTest::newRow("short escapes") << settings({{"k\"", "\"\\\b\f\n\r\t/"}})
                                   << QByteArray("{\n  \"k\\\"\": \"\\\"\\\\\\b\\f\\n\\r\\t/\"\n}");
    QTest::newRow("other controls in lower-case hex")
        << settings({{"c", QString::fromUtf16(u"\u0000\u001f\u000b\u007f", 4)}})
        << QByteArray("{\n  \"c\": \"\\u0000\\u001f\\u000b\x7f\"\n}");
    // An unpaired high surrogate has no UTF-8 form, so it is written as ?; such a value therefore
    // does not come back unchanged.
    QTest::newRow("lone surrogate as a question mark")
        << settings({{"k", QString(QChar(0xD800)) + QStringLiteral("x")}}) << QByteArray("{\n  \"k\": \"?x\"\n}");
    QTest::newRow("non-ascii as utf-8") << settings({{"設定", "/home/ü/音.inf\u2028"}})
                                        << QByteArray("{\n  \"\xe8\xa8\xad\xe5\xae\x9a\": "
                                                      "\"/home/\xc3\xbc/\xe9\x9f\xb3.inf\xe2\x80\xa8\"\n}");
}

void SettingsStoreTest::serializes_exact_bytes()
{
    QFETCH(AppSettings, data);
    QFETCH(QByteArray, bytes);
    TestEnvironment env;
    // The serialized bytes and the file on disk must match exactly, so writing adds nothing, such
    // as a trailing newline.
    QCOMPARE(serialize_app_settings(data), bytes);
    write_app_settings(data);
    QCOMPARE(read_bytes(SETTINGS_FILE()), bytes);
}

void SettingsStoreTest::round_trips_escapes_and_non_ascii()
{
    TestEnvironment env;
    QString every_control;
    // Every control from 0 to 0x1f, quotes, a backslash, a non-breaking space and a character
    // outside the BMP must survive a write followed by a read.
    for (char16_t code = 0; code < 0x20; ++code)
        every_control += QChar(code);
    const AppSettings data = settings({{"controls", every_control}, {"text", "\"'\\ 設定 🎵 \u00a0"}});
    write_app_settings(data);
    QVERIFY(read_app_settings() == data);
}

void SettingsStoreTest::carries_foreign_keys_as_text()
{
    TestEnvironment env;
    // Members of other types are read as text, so writing them back stores strings: 1 becomes "1"
    // and true becomes "True", while set_setting replaces last_config_path in its original second
    // place.
    write_store(env, R"({"window": 1, "last_config_path": "/old.inf", "flag": true})");
    AppSettings data = read_app_settings();
    set_setting(data, LAST_CONFIG_PATH_KEY, QStringLiteral("/etc/host/syncalsa_setting.inf"));
    write_app_settings(data);
    QCOMPARE(read_bytes(SETTINGS_FILE()), QByteArray("{\n  \"window\": \"1\",\n"
                                                     "  \"last_config_path\": \"/etc/host/syncalsa_setting.inf\",\n"
                                                     "  \"flag\": \"True\"\n}"));
}

void SettingsStoreTest::reads_special_stores_as_empty_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo without writer") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("300 MB (sparse)") << "huge";
}

void SettingsStoreTest::reads_special_stores_as_empty()
{
    QFETCH(QString, kind);
    TestEnvironment env;
    QVERIFY(QDir().mkpath(SETTINGS_DIR()));
    const QByteArray store = QFile::encodeName(SETTINGS_FILE());
    // A FIFO with no writer would block an ordinary open, /dev/zero never ends, and the 300 MB
    // file is mostly a hole; each must read as empty, and the test must return instead of hanging
    // or running out of memory.
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(store.constData(), 0644) == 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(::symlink("/dev/zero", store.constData()) == 0);
    else
        QVERIFY(QFile::resize(
            env.write_file(QStringLiteral(".config/CorvaneAlsaEditor/settings.json"), R"({"a": "b"})"), 300'000'000));
    QVERIFY(read_app_settings().empty());
}

void SettingsStoreTest::replaces_an_unusable_store()
{
    TestEnvironment env;
    // A truncated array reads as empty and stays on disk untouched; the next write replaces it
    // whole, and the final listing shows no temporary or backup file beside it.
    write_store(env, "[1, 2");
    AppSettings data = read_app_settings();
    QVERIFY(data.empty());
    QCOMPARE(read_bytes(SETTINGS_FILE()), QByteArray("[1, 2")); // reading leaves it alone
    set_setting(data, LAST_CONFIG_PATH_KEY, QStringLiteral("rel/syncalsa_setting.inf"));
    write_app_settings(data);
    QCOMPARE(read_bytes(SETTINGS_FILE()), QByteArray("{\n  \"last_config_path\": \"rel/syncalsa_setting.inf\"\n}"));
    QVERIFY(QDir(SETTINGS_DIR()).entryList(QDir::Files) == QStringList{QStringLiteral("settings.json")});
}

void SettingsStoreTest::writes_through_a_linked_store_keeping_its_mode()
{
    TestEnvironment env;
    const QString dotfiles = env.path(QStringLiteral("dotfiles"));
    const QString file = link_store_to(dotfiles, R"({"a": "1"})");
    // The link's text, not its resolved target, is captured so the test can prove the write kept
    // the link instead of replacing it with a regular file.
    const QByteArray store_link = link_text(SETTINGS_FILE());

    write_app_settings(settings({{"last_config_path", "/a.inf"}}));

    QCOMPARE(link_text(SETTINGS_FILE()), store_link);
    QCOMPARE(link_text(dotfiles + QStringLiteral("/settings.json")), QByteArray("real/settings.json"));
    // The write must reach the real file through both links, keep its mode 600 and leave no
    // temporary in either folder.
    QCOMPARE(permission_bits(file), mode_t(0600));
    QCOMPARE(read_bytes(file), QByteArray("{\n  \"last_config_path\": \"/a.inf\"\n}"));
    QCOMPARE(all_entries(dotfiles + QStringLiteral("/real")), QStringList{QStringLiteral("settings.json")});
    QCOMPARE(all_entries(SETTINGS_DIR()), QStringList{QStringLiteral("settings.json")});
}

void SettingsStoreTest::failed_write_keeps_the_linked_store_data()
{
    QTest::addColumn<bool>("read_only");
    QTest::newRow("disk full") << false;
    QTest::newRow("read-only file system") << true;
}

void SettingsStoreTest::failed_write_keeps_the_linked_store()
{
    QFETCH(bool, read_only);
    TestEnvironment env;
    // SmallFileSystem provides a tmpfs that can be filled or made read-only; without root it does
    // not mount and the case is skipped.
    SmallFileSystem disk;
    if (!disk.mounted())
        QSKIP("mounting a small tmpfs needs root; the failing-disk cases are not run");
    const QByteArray old_store(R"({"last_config_path": "/old.inf"})");
    const QString file = link_store_to(disk.path(), old_store);
    QVERIFY(read_only ? disk.make_read_only() : disk.fill());

    // An 8192-character value makes the new content far larger than the old one, so the write
    // needs room the filled disk does not have.
    write_app_settings(settings({{"last_config_path", QString(8192, QLatin1Char('n'))}}));

    // The old bytes, the absence of a .partial file beside the real file, and the link still
    // standing at the store's path show the failed write neither truncated nor replaced anything;
    // a fresh read still returns the old value.
    QCOMPARE(read_bytes(file), old_store);
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".partial")));
    QVERIFY(QFileInfo(SETTINGS_FILE()).isSymLink());
    QCOMPARE(shown(read_app_settings()), QStringLiteral("last_config_path=/old.inf"));
}

void SettingsStoreTest::recreates_deleted_folders_on_write()
{
    TestEnvironment env;
    // ensure_dirs creates the folders first, so deleting .config and the backup folder tests that
    // a write creates the settings folder and the automatic and manual backup folders again.
    ensure_dirs();
    QVERIFY(QDir(env.path(QStringLiteral(".config"))).removeRecursively());
    QVERIFY(QDir(BACKUP_DIR()).removeRecursively());
    write_app_settings(settings({{"last_config_path", "/a.inf"}}));
    QCOMPARE(read_bytes(SETTINGS_FILE()), QByteArray("{\n  \"last_config_path\": \"/a.inf\"\n}"));
    QVERIFY(is_folder(BACKUP_AUTO_DIR()) && is_folder(BACKUP_MANUAL_DIR()));
}

void SettingsStoreTest::ignores_write_failures()
{
    TestEnvironment env;
    // A regular file named .config blocks creating the settings folder; the write must give up
    // quietly, leaving no store and nothing to read.
    env.write_file(QStringLiteral(".config"), "a file where the settings folder's parent belongs");
    write_app_settings(settings({{"last_config_path", "/a.inf"}}));
    QVERIFY(!QFileInfo::exists(SETTINGS_FILE()));
    QVERIFY(read_app_settings().empty());

    // The first folder fails now, so the settings folder is never reached.
    QVERIFY(QFile::remove(env.path(QStringLiteral(".config"))));
    QVERIFY(QDir(APP_DIR()).removeRecursively());
    env.write_file(QStringLiteral("CorvaneALSAHostSettingEditor"), "a file in place of the working folder");
    // The call must still return normally, and no store appears.
    write_app_settings(settings({{"last_config_path", "/a.inf"}}));
    QVERIFY(!QFileInfo::exists(SETTINGS_FILE()));
}

void SettingsStoreTest::sets_in_place_or_appends()
{
    AppSettings data = settings({{"a", "1"}, {"last_config_path", "/old"}, {"b", "2"}});
    // set_setting overwrites an existing key where it stands and appends a new key at the end.
    set_setting(data, LAST_CONFIG_PATH_KEY, QStringLiteral("/new"));
    set_setting(data, QStringLiteral("c"), QStringLiteral("3"));
    QCOMPARE(shown(data), QStringLiteral("a=1 | last_config_path=/new | b=2 | c=3"));
    QCOMPARE(setting_value(data, LAST_CONFIG_PATH_KEY), QStringLiteral("/new"));
    // setting_value returns a null QString for a key that is absent.
    QVERIFY(setting_value(data, QStringLiteral("missing")).isNull());
}

// Runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settings_store.moc"
