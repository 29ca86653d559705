#pragma once
// Owning handles of libcurl's easy handle and header list, for the HTTP
// client and the mail sender.

#include <QByteArray>

#include <curl/curl.h>

#include <memory>

struct TqorCurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TqorCurlSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using TqorCurlPtr = std::unique_ptr<CURL, TqorCurlDeleter>;
using TqorCurlSlistPtr = std::unique_ptr<curl_slist, TqorCurlSlistDeleter>;

// Appends a line to the list; the list stays as it was when curl cannot.
inline void CurlSlistAppend(TqorCurlSlistPtr& list, const QByteArray& line)
{
    if (curl_slist* next = curl_slist_append(list.get(), line.constData())) {
        (void)list.release();
        list.reset(next);
    }
}
