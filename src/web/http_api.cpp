#include "web/http_api.hpp"

#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "web/access.hpp"
#include "web/assets.hpp"
#include "web/folder_files.hpp"
#include "web/job_store.hpp"

namespace sheetnest::web {

using nlohmann::json;

namespace {

void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& message) {
    reply(res, status, json{{"error", message}});
}

// The host name of a Host header, without its port ("[::1]:8080" -> "::1").
std::string hostName(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        const std::size_t end = host.find(']');
        return end == std::string::npos ? host : host.substr(1, end - 1);
    }
    return host.substr(0, host.find(':'));
}

// A request's body as the handlers take it: the fields of a form, or the plain text.
struct Body {
    httplib::MultipartFormDataItems fields;
    std::string text;
};

// A body over the upload limit: answered with 413, nothing of it kept.
struct TooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bytes a form field's header is counted with, besides its names.
constexpr std::size_t kFieldHeaderBytes = 64;

// Reads the body of a request through its reader, keeping `limit` bytes of it at most however
// it is sent: cpp-httplib refuses a Content-Length over the limit before reading, and a chunked
// (or compressed) body is counted here as it comes. A body over the limit is read to its end and
// dropped, so that the connection stays in step and the client gets its 413. A request without
// Content-Length and Transfer-Encoding has no body (HTTP/1.1); cpp-httplib would wait for the
// connection to end for one, so nothing is read then.
Body readBody(const httplib::Request& req, const httplib::Response& res,
              const httplib::ContentReader& reader, std::size_t limit) {
    Body body;
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) return body;
    std::size_t total = 0;
    bool over = false;
    const auto count = [&](std::size_t n) {
        total += n;
        if (total > limit && !over) {
            over = true;
            body = Body{};
        }
        return !over;
    };
    bool read = false;
    if (req.is_multipart_form_data()) {
        read = reader(
            [&](const httplib::MultipartFormData& field) {
                if (count(kFieldHeaderBytes + field.name.size() + field.filename.size() +
                          field.content_type.size()))
                    body.fields.push_back(field);
                return true;
            },
            [&](const char* data, std::size_t n) {
                if (count(n) && !body.fields.empty()) body.fields.back().content.append(data, n);
                return true;
            });
    } else {
        read = reader([&](const char* data, std::size_t n) {
            if (count(n)) body.text.append(data, n);
            return true;
        });
    }
    if (over || (!read && res.status == 413)) throw TooLarge("over the upload limit");
    if (!read) throw BadRequest("the request's body could not be read");
    return body;
}

std::vector<UploadedFile> uploads(const Body& body) {
    std::vector<UploadedFile> files;
    for (const httplib::MultipartFormData& field : body.fields) {
        if (field.name == "files") files.push_back({field.filename, field.content});
    }
    return files;
}

// The "options" field of a form: JSON, an object; {} when absent.
json formOptions(const Body& body) {
    const auto field =
        std::find_if(body.fields.begin(), body.fields.end(),
                     [](const httplib::MultipartFormData& f) { return f.name == "options"; });
    if (field == body.fields.end() || field->content.empty()) return json::object();
    json options = json::parse(field->content, nullptr, false);
    if (options.is_discarded()) throw BadRequest("\"options\" is no valid JSON");
    if (!options.is_object()) throw BadRequest("\"options\" must be a JSON object");
    return options;
}

std::string downloadType(const std::string& name) {
    if (name.ends_with(".json")) return "application/json";
    if (name.ends_with(".svg")) return "image/svg+xml";
    if (name.ends_with(".dxf")) return "application/dxf";
    return "text/plain; charset=utf-8";
}

std::string tooLargeMessage(std::size_t limit) {
    return "the upload is larger than " + std::to_string(limit >> 20) + " MB";
}

// A handler of a request with a body: reads it (readBody) and runs `handler` on it; a refused
// request answers 400 (413 over the limit) with its message, never 500.
template <typename Handler>
httplib::Server::HandlerWithContentReader withBody(std::size_t limit, Handler handler) {
    return [limit, handler](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
        try {
            const Body body = readBody(req, res, reader, limit);
            handler(req, res, body);
        } catch (const TooLarge&) {
            refuse(res, 413, tooLargeMessage(limit));
        } catch (const BadRequest& e) {
            refuse(res, 400, e.what());
        } catch (const json::exception& e) {
            refuse(res, 400, std::string("bad options: ") + e.what());
        }
    };
}

}  // namespace

void installRoutes(httplib::Server& server, JobStore& store, const ApiSettings& settings) {
    const std::string token = settings.token;
    const auto limit = static_cast<std::size_t>(settings.maxUploadBytes);
    server.set_payload_max_length(limit);
    server.set_pre_routing_handler([token](const httplib::Request& req, httplib::Response& res) {
        // cpp-httplib would read the body of this one whole, unbounded, before any handler.
        if (req.method == "PRI") {
            refuse(res, 405, "the method PRI is not taken here");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Another site's page in the user's browser may send requests here too: one that comes
        // from another origin is refused, and without a token only this machine's own names
        // are taken as the host (a name of another site resolved to 127.0.0.1 is not).
        const std::string host = req.get_header_value("Host");
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty() && origin != "http://" + host) {
            refuse(res, 403, "a request from another site's page is refused");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (token.empty()) {
            if (!isLoopbackHost(hostName(host))) {
                refuse(res, 403, "this server answers only to this machine's own addresses");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const std::string query = req.has_param("token") ? req.get_param_value("token") : "";
        if (tokenMatches(token, req.get_header_value("Authorization"), query))
            return httplib::Server::HandlerResponse::Unhandled;
        refuse(res, 401,
               "this server needs its token: open the URL it printed at start, or send "
               "\"Authorization: Bearer TOKEN\"");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_error_handler([limit](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 413) {
            refuse(res, 413, tooLargeMessage(limit));
        } else if (res.status == 404) {
            refuse(res, 404, "no such page or resource");
        } else {
            refuse(res, res.status,
                   "the request was refused (status " + std::to_string(res.status) + ")");
        }
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string message = "internal error";
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
            }
            refuse(res, 500, message);
        });

    const auto asset = [token](const std::string& name) {
        return [name, token](const httplib::Request&, httplib::Response& res) {
            const Asset* a = findAsset(name);
            if (!a) return refuse(res, 404, "no such page or resource");
            std::string content(reinterpret_cast<const char*>(a->data), a->size);
            // The page's own files need the token too: their links carry it.
            if (!token.empty() && name == "index.html") {
                for (const std::string file : {"style.css", "app.js"}) {
                    const std::string quoted = "\"" + file + "\"";
                    const std::size_t at = content.find(quoted);
                    if (at != std::string::npos)
                        content.replace(at, quoted.size(), "\"" + file + "?token=" + token + "\"");
                }
            }
            res.set_content(content, assetType(name).c_str());
            res.set_header("Cache-Control", "no-cache");
        };
    };
    server.Get("/", asset("index.html"));
    server.Get(R"(/(app\.js|style\.css|index\.html))",
               [asset](const httplib::Request& req, httplib::Response& res) {
                   asset(req.matches[1])(req, res);
               });

    server.Get("/api/jobs", [&store](const httplib::Request&, httplib::Response& res) {
        reply(res, 200, json{{"jobs", store.list()}});
    });
    // Every request with a body is read by withBody, bounded by the upload limit.
    server.Post("/api/jobs", withBody(limit, [&store](const httplib::Request& req,
                                                      httplib::Response& res, const Body& body) {
                    if (!req.is_multipart_form_data())
                        throw BadRequest("send a multipart form with \"files\" and \"options\"");
                    const std::string id = store.create(uploads(body), formOptions(body));
                    reply(res, 201, json{{"id", id}});
                }));
    server.Post("/api/parts", withBody(limit, [&store](const httplib::Request& req,
                                                       httplib::Response& res, const Body& body) {
                    if (!req.is_multipart_form_data())
                        throw BadRequest("send a multipart form with \"files\"");
                    reply(res, 200, store.listParts(uploads(body), formOptions(body)));
                }));
    server.Get(R"(/api/jobs/([A-Za-z0-9-]+))",
               [&store](const httplib::Request& req, httplib::Response& res) {
                   const json job = store.describe(req.matches[1]);
                   if (job.is_null()) return refuse(res, 404, "no such job");
                   reply(res, 200, job);
               });
    // A body, if any, is read and left alone: a stop needs none.
    server.Post(
        R"(/api/jobs/([A-Za-z0-9-]+)/stop)",
        withBody(limit, [&store](const httplib::Request& req, httplib::Response& res, const Body&) {
            if (!store.stop(req.matches[1])) return refuse(res, 404, "no such job");
            reply(res, 200, store.describe(req.matches[1]));
        }));
    server.Get(R"(/api/jobs/([A-Za-z0-9-]+)/files/([A-Za-z0-9.-]+))",
               [&store](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[2];
                   const std::string path = store.resultPath(req.matches[1], name);
                   if (path.empty()) return refuse(res, 404, "no such job or file");
                   const auto content = readWhole(path);
                   if (!content) return refuse(res, 404, "the job has no " + name + " (yet)");
                   res.set_content(*content, downloadType(name).c_str());
                   if (name.ends_with(".dxf") || req.has_param("download"))
                       res.set_header("Content-Disposition",
                                      "attachment; filename=\"" + name + "\"");
               });

    // The other requests with a body: read (bounded) and refused.
    server.Post(".*",
                withBody(limit, [](const httplib::Request&, httplib::Response& res, const Body&) {
                    refuse(res, 404, "no such page or resource");
                }));
    const auto notTaken =
        withBody(limit, [](const httplib::Request& req, httplib::Response& res, const Body&) {
            refuse(res, 405, "the method " + req.method + " is not taken here");
        });
    server.Put(".*", notTaken);
    server.Patch(".*", notTaken);
    server.Delete(".*", notTaken);
}

}  // namespace sheetnest::web
