#pragma once
// Vesk's batch driver: one check (or, with the fix flag, one grant) per line of the input list,
// one result line per input line in the result file: "<line>","1" or "<line>","0".
#include "rightscheck/comvalues/HResult.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

namespace vesk {

class CBstr;

// What the driver asks of the rights object for each line. Both return a negative code for
// failure and set the flag only on success.
class LineRights {
public:
    virtual ~LineRights() = default;
    virtual HRESULT CheckRights(const CBstr& line, bool& granted) = 0;
    virtual HRESULT GrantRights(const CBstr& line, bool& granted) = 0;
};

// Makes the one rights object of a run; the default makes a CVeskRights on the directory settings.
using LineRightsFactory = std::function<std::unique_ptr<LineRights>()>;
LineRightsFactory DefaultLineRightsFactory();

class CVeskHandler {
public:
    CVeskHandler(const QString& inputFile, const QString& outputFile, bool fix,
                 LineRightsFactory factory = DefaultLineRightsFactory());
    virtual ~CVeskHandler();
    CVeskHandler(const CVeskHandler&) = delete;
    CVeskHandler& operator=(const CVeskHandler&) = delete;

    // E_FAIL when the output cannot be opened, or when there is no input to read (the result file
    // then holds only the failure line). Otherwise the last line's code, S_OK for an empty list.
    HRESULT DoWork();

private:
    class OutputFile;

    void WriteFailureLine();
    // Appends to the result file; a failed write is logged, once per run.
    void Write(const char* bytes, size_t size);

    std::unique_ptr<OutputFile> m_file;
    QString m_strInputFile;
    QString m_strOutputFile;
    bool m_bFix;
    bool m_bWriteFailureLogged = false;
    LineRightsFactory m_factory;
};

} // namespace vesk
