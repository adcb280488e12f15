#include <mutex>

#include "OrvixGUI.h"

namespace Orvix {

struct ManagedException::Detail {
    std::string typeName;
    std::string message;
    mutable std::once_flag whatBuilt;
    mutable std::string what;
};

ManagedException::ManagedException(std::string typeName, std::string message)
    // The check takes the record built here for an exception made and not thrown.
    // NOLINTNEXTLINE(bugprone-throw-keyword-missing)
    : m_detail([&] {
          auto detail = std::make_shared<Detail>();
          detail->typeName = std::move(typeName);
          detail->message = std::move(message);
          return detail;
      }()) {}

const std::string& ManagedException::TypeName() const noexcept { return m_detail->typeName; }

const std::string& ManagedException::Message() const noexcept { return m_detail->message; }

const char* ManagedException::what() const noexcept {
    try {
        std::call_once(m_detail->whatBuilt, [this] {
            std::string& what = m_detail->what;
            what = m_detail->typeName + ": ";
            // A C string ends at its first NUL: an embedded one is spelled out so that the rest
            // of the message still shows.
            for (const char c : m_detail->message) {
                if (c == '\0') {
                    what += "\\0";
                } else {
                    what += c;
                }
            }
        });
        return m_detail->what.c_str();
    } catch (...) {
        // Out of memory while building the text: the type name still says what happened.
        return m_detail->typeName.c_str();
    }
}

}  // namespace Orvix
