#include "VelloranCore/Files/GlobParser.h"

#include "VelloranCore/Files/TextCodec.h"

#include <QDir>

#include <glob.h>

GlobParser::GlobParser(const QString& pattern, const QString& workingDirectory, bool excludeDirectories)
    : m_glob(pattern)
{
    const QString path
        = pattern.startsWith(u'/') || pattern.startsWith(u'~') ? pattern : workingDirectory + u'/' + pattern;
    glob_t result {};
    // GLOB_MARK marks folders with a trailing "/", GLOB_TILDE expands "~" and "~user". Brace
    // expansion stays off: ssh takes "{a,b}" literally, so expanding it would read other files.
    const int status = ::glob(TextCodec::encode(path).constData(), GLOB_MARK | GLOB_TILDE, nullptr, &result);
    if (status == 0) {
        for (size_t i = 0; i < result.gl_pathc; ++i) {
            const QString match = TextCodec::decode(QByteArray(result.gl_pathv[i]));
            const bool isDirectory = match.endsWith(u'/');
            if (excludeDirectories && isDirectory) {
                continue;
            }
            const QString cleaned = QDir::cleanPath(match);
            m_urls.append(isDirectory && cleaned != u"/" ? cleaned + u'/' : cleaned);
        }
    }
    globfree(&result);
}
