/*
 * Points HOME at a fresh temporary folder and puts the fake programs' folder ahead of PATH for the
 * object's lifetime, restoring both saved values in the destructor; path and write_file resolve
 * names below that home.
 */
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestEnvironment::TestEnvironment() : old_home(qgetenv("HOME")), old_path(qgetenv("PATH"))
{
    qputenv("HOME", QFile::encodeName(home_dir.path()));
    // Putting the fakes first makes PATH lookups find them before the system's programs.
    qputenv("PATH", QByteArray(CORVANE_FAKE_BIN) + ':' + old_path);
}

TestEnvironment::~TestEnvironment()
{
    qputenv("HOME", old_home);
    qputenv("PATH", old_path);
}

QString TestEnvironment::path(const QString &relative) const { return home_dir.filePath(relative); }

QString TestEnvironment::write_file(const QString &relative, const QByteArray &bytes) const
{
    const QString file_path = path(relative);
    QDir().mkpath(QFileInfo(file_path).path());
    QFile file(file_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write test file %s", qPrintable(file_path));
    file.write(bytes);
    return file_path;
}

QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
