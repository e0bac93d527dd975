#include "web/http_api.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>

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

std::vector<UploadedFile> uploads(const httplib::Request& req) {
    std::vector<UploadedFile> files;
    const auto range = req.files.equal_range("files");
    for (auto it = range.first; it != range.second; ++it)
        files.push_back({it->second.filename, it->second.content});
    return files;
}

// The "options" field of a form: JSON, an object; {} when absent.
json formOptions(const httplib::Request& req) {
    if (!req.has_file("options")) return json::object();
    const std::string text = req.get_file_value("options").content;
    if (text.empty()) return json::object();
    json options = json::parse(text, nullptr, false);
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

// Runs `handler`; a refused request answers 400 with its message, never 500.
template <typename Handler>
httplib::Server::Handler guarded(Handler handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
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
    server.set_payload_max_length(static_cast<std::size_t>(settings.maxUploadBytes));
    server.set_pre_routing_handler([token](const httplib::Request& req, httplib::Response& res) {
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
    const long long limitMb = settings.maxUploadBytes >> 20;
    server.set_error_handler([limitMb](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 413) {
            refuse(res, 413, "the upload is larger than " + std::to_string(limitMb) + " MB");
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
    server.Post("/api/jobs", guarded([&store](const httplib::Request& req, httplib::Response& res) {
                    if (!req.is_multipart_form_data())
                        throw BadRequest("send a multipart form with \"files\" and \"options\"");
                    const std::string id = store.create(uploads(req), formOptions(req));
                    reply(res, 201, json{{"id", id}});
                }));
    server.Post("/api/parts",
                guarded([&store](const httplib::Request& req, httplib::Response& res) {
                    if (!req.is_multipart_form_data())
                        throw BadRequest("send a multipart form with \"files\"");
                    reply(res, 200, store.listParts(uploads(req), formOptions(req)));
                }));
    server.Get(R"(/api/jobs/([A-Za-z0-9-]+))",
               [&store](const httplib::Request& req, httplib::Response& res) {
                   const json job = store.describe(req.matches[1]);
                   if (job.is_null()) return refuse(res, 404, "no such job");
                   reply(res, 200, job);
               });
    server.Post(R"(/api/jobs/([A-Za-z0-9-]+)/stop)",
                [&store](const httplib::Request& req, httplib::Response& res) {
                    if (!store.stop(req.matches[1])) return refuse(res, 404, "no such job");
                    reply(res, 200, store.describe(req.matches[1]));
                });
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
}

}  // namespace sheetnest::web
