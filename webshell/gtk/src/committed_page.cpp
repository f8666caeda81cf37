#include "committed_page.h"

namespace webshell::gtk {

void CommittedPage::on_load_event(LoadEvent event, std::string_view reported)
{
    switch (event) {
    case LoadEvent::Started:
        m_load_in_flight = true;
        break;
    case LoadEvent::Redirected:
        break;
    case LoadEvent::Committed:
        m_load_in_flight = false;
        m_url = std::string(reported);
        break;
    case LoadEvent::Finished:
        m_load_in_flight = false;
        break;
    }
}

void CommittedPage::on_url_changed(std::string_view reported)
{
    if (!m_load_in_flight)
        m_url = std::string(reported);
}

}
