// The web views' transports: the "vantorel" scheme that serves the pages, the page shim with
// its invocation key, IPC through script messages with a reply, and the navigation guard.
#include <libsoup/soup.h>

#include <iostream>

#include "front_end.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::window::gtk {
namespace {

// The page shim posts to messageHandlers.vantorel, so this name and the one in the shim must stay
// the same.
constexpr std::string_view kHandlerName = "vantorel";
// Messages above this are refused before they are parsed, as in the bridge.
constexpr std::size_t kMaxMessage = 32u * 1024u * 1024u;

// The slash after the origin matters: without it, a longer host name that merely begins with the
// origin's text would match too. A null address does not match.
bool served_by_scheme(const char* uri) {
  return uri && std::string_view(uri).starts_with(std::string(kOrigin) + "/");
}

// Answers from the application context's asset table; the answer's headers are built without a
// display (answer_scheme_request) and only copied onto the response here.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* front = static_cast<FrontEnd*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto answer = answer_scheme_request(front->app(), path ? path : "/");
  if (!answer) {
    log::error(kTarget, "a page could not be served", {{"error", answer.error()}});
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, answer.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The body moves to the heap because WebKit reads the stream after this function has returned.
  // The GBytes points into the string without copying it and deletes it with the last reference.
  auto* body = new std::string(std::move(answer->body));
  const auto size = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), +[](gpointer owned) { delete static_cast<std::string*>(owned); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer->headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Tells the message handler which window a call came from. The signal connection owns it;
// make_view fills in the view once that exists.
struct ViewLabel {
  FrontEnd* front;
  std::string label;
  WebKitWebView* view = nullptr;
};

// Wraps the reply's JSON in its envelope, the object whose ok, value and error the page shim
// reads. Must run on the loop's thread, as it touches script objects.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const shell::CommandReply& r) {
  const std::string text =
      std::string(r.envelope_head()) + r.json + std::string(shell::CommandReply::kEnvelopeTail);
  JSCValue* value = jsc_value_new_from_json(context, text.c_str());
  // The shim turns undefined into a rejection, so the page's promise still settles when the text
  // gives no value.
  if (!value) value = jsc_value_new_undefined(context);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// Checks run in a fixed order: size, key, command name, then the page's address. Only a call that
// passes them reaches handle_call. TRUE tells WebKit that the reply is dealt with, now or later.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* where = static_cast<ViewLabel*>(data);
  JSCContext* context = jsc_value_get_context(message);
  char* text = jsc_value_to_json(message, 0);
  std::string body = text ? text : "";
  g_free(text);

  auto undefined = [&] {
    JSCValue* none = jsc_value_new_undefined(context);
    webkit_script_message_reply_return_value(reply, none);
    g_object_unref(none);
    return TRUE;
  };
  if (body.size() > kMaxMessage) {
    answer(reply, context, shell::CommandReply::failure_text("the command's arguments are too large"));
    return TRUE;
  }
  auto parsed = json::parse(body);
  const json::Value* key = parsed && parsed->is_object() ? parsed->find("key") : nullptr;
  const json::Value* command = parsed && parsed->is_object() ? parsed->find("cmd") : nullptr;
  // Text that is not a JSON object leaves the key null and ends here as well. The constant-time
  // comparison keeps the time taken from showing how much of a guessed key was right.
  if (!key || !key->is_string() ||
      !crypto::equal_in_constant_time(key->as_string(), where->front->invocation_key())) {
    std::cerr << "vantorel: an IPC call without this launch's invocation key was ignored\n";
    return undefined();
  }
  if (!command || !command->is_string()) {
    answer(reply, context, shell::CommandReply::failure_text("the IPC call names no command"));
    return TRUE;
  }
  // The key alone is not enough: the view must also be showing a page of the program's own scheme
  // at this moment.
  if (!served_by_scheme(webkit_web_view_get_uri(where->view))) {
    answer(reply, context,
           shell::CommandReply::failure_text("Command " + command->as_string() + " not allowed by ACL"));
    return TRUE;
  }

  shell::CommandInvocation call;
  call.command = command->as_string();
  // Missing and null arguments both become an empty object, so commands need not tell them apart.
  const json::Value* args = parsed->find("args");
  call.arguments = args && !args->is_null() ? *args : json::Value::object();
  // The command may answer long after this handler has returned, so the context and the reply are
  // kept alive by references of their own. The posted task drops them, which is why the channel's
  // callback must run exactly once.
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  call.reply = shell::ReplyChannel(call.command, [reply, context](shell::CommandReply r) {
    // A command may finish on another thread; the answer is handed to the loop because WebKit's
    // objects belong to its thread.
    post_to_loop([reply, context, r = std::move(r)] {
      answer(reply, context, r);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
  where->front->handle_call(where->label, std::move(call));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Other decisions, such as those about a response, are left to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A new-window request is refused even for an address of the program's own scheme; only
  // navigation within the view may pass.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && served_by_scheme(uri)) return FALSE;
  // The pages never leave the program's own scheme, nor open windows.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

// Must run before the first page is loaded. The scheme is registered on the default context, which
// make_view's views use, and keeps a bare pointer to this object, so the object must outlive those
// requests.
void FrontEnd::register_scheme() {
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, this, nullptr);
  // Marks the scheme as secure, so WebKit does not treat its pages as insecure content.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

// Prepares the content manager first and creates the view around it, so the shim and the handler
// are in place before any page loads. Nothing is loaded here, and the caller gets a floating
// reference.
WebKitWebView* FrontEnd::make_view(std::string_view label) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string shim = page_shim(invocation_key_);
  WebKitUserScript* script = webkit_user_script_new(
      shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  const std::string handler(kHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(),
                                                                         nullptr);
  auto* where = new ViewLabel{this, std::string(label)};
  // The signal's detail is the handler name, so messages to other handlers do not arrive here.
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(&on_message), where,
                        +[](gpointer data, GClosure*) { delete static_cast<ViewLabel*>(data); },
                        GConnectFlags(0));

  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                                     manager, nullptr));
  // The view holds its own reference, so the manager and the label record tied to its signal live
  // on with the view.
  g_object_unref(manager);
  where->view = view;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
  return view;
}

}  // namespace vnt::window::gtk
