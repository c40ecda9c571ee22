// The window on Linux: GTK 3 with a WebKitGTK 4.1 web view. Everything GTK
// and WebKit own lives on the thread that runs the main loop; other threads
// reach it only through postToWindow, and only plain strings cross over.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <string_view>
#include <thread>

#include "base/log.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/inspector_environment.h"
#include "platform/shell/linux/startup_cover.h"
#include "platform/shell/served_file.h"
#include "platform/shell/shell.h"

namespace kavrilo::platform::shell {

namespace {

// Registered with the web context in openPage, and the prefix of kStartURL: the two have to change
// together, or the first load finds no handler for its scheme.
constexpr char kScheme[] = "app";
constexpr char kStartURL[] = "app://localhost/index.html";
// The signal detail in openPage spells this name out again after "::"; a change here without one
// there leaves onCall unconnected to the page's messages.
constexpr char kHandlerName[] = "kavrilo";
constexpr char kContentSecurityPolicy[] = "default-src 'self'";
// A report sent back for rendering is the largest argument the page sends.
constexpr std::size_t kMaxCallBytes = 32 << 20;
constexpr guint kFirstFrameWaitMs = 1000;

// The thread that opened the window and runs its main loop; before the loop
// runs, the main context has no owner yet, so ownership cannot tell.
std::thread::id windowThread;

bool onWindowThread() { return std::this_thread::get_id() == windowThread; }

// Runs `work` on the window's thread: at once when already there, otherwise
// queued to the main loop.
void postToWindow(std::function<void()> work) {
  if (onWindowThread()) {
    work();
    return;
  }
  auto* heap = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GtkMessageType messageType(DialogType type) {
  switch (type) {
    case DialogType::kWarning:
      return GTK_MESSAGE_WARNING;
    case DialogType::kError:
      return GTK_MESSAGE_ERROR;
    case DialogType::kQuestion:
      return GTK_MESSAGE_QUESTION;
    case DialogType::kInfo:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// GTK reads "_" in button labels as a mnemonic marker.
std::string mnemonicSafe(const std::string& label) {
  std::string out;
  // Works on bytes: in UTF-8 no part of a multi-byte character equals "_", so accented labels pass
  // through whole. "save_as" becomes "save__as", which GTK shows as "save_as".
  for (char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// Copies the text out and leaves the reference to the caller, who still has to unref the value.
// Null and anything but a JavaScript string give an empty string, so onCall needs no type check
// for the parts of a message.
std::string takeString(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string out(text ? text : "");
  g_free(text);
  return out;
}

class Window final : public Context {
 public:
  explicit Window(const Options& options) : options_(options) {}

  base::Error Open();

  base::Outcome<std::string> ShowDialog(const MessageDialog& dialog) override;
  void Quit() override;
  base::Outcome<std::vector<Screen>> Screens() override;
  void SetPosition(int x, int y) override;
  void SetSize(int width, int height) override;
  void Emit(std::string_view event, std::string json) override;

 private:
  // Creates the web view and loads the page, once.
  void openPage();
  static gboolean onFirstFrame(GtkWidget*, cairo_t*, gpointer self);
  static void serveFile(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onCall(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);

  // Runs `work` on a thread of its own; the process does not wait for it.
  void detach(std::function<void()> work);
  void deliver(const std::string& event, const std::string& json);

  // Held by reference, not copied: the caller of Run must keep the options alive as long as calls
  // may still be running.
  const Options& options_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* layers_ = nullptr;  // the web view with the cover over it
  // Over the web view until the page has loaded; null afterwards.
  GtkWidget* cover_ = nullptr;
  // Window-thread state.
  bool pageReady_ = false;
  bool pageLoaded_ = false;  // once true, no navigation is allowed
  bool askingToClose_ = false;
  bool closeConfirmed_ = false;
  std::deque<std::pair<std::string, std::string>> pendingEvents_;
};

base::Error Window::Open() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return base::Error("não foi possível abrir a janela: nenhum display disponível");
  }

  windowThread = std::this_thread::get_id();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.Title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.Width, options_.Height);
  // Placed and sized before it maps: a window shown first at the corner
  // would visibly jump.
  if (options_.OnBeforeShow) options_.OnBeforeShow(*this);
  layers_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window_), layers_);
  cover_ = NewStartupCover(options_);
  gtk_overlay_add_overlay(GTK_OVERLAY(layers_), cover_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Starting the web engine holds this thread for a good part of a second,
  // so the window is drawn first and the page opened right after; should no
  // frame come (a window never shown on screen), the page opens anyway.
  g_signal_connect_after(window_, "draw", G_CALLBACK(onFirstFrame), this);
  g_timeout_add(
      kFirstFrameWaitMs,
      [](gpointer self) -> gboolean {
        static_cast<Window*>(self)->openPage();
        return G_SOURCE_REMOVE;
      },
      this);
  gtk_widget_show_all(window_);
  return {};
}

gboolean Window::onFirstFrame(GtkWidget*, cairo_t*, gpointer self) {
  // After the frame has gone out, not inside it.
  g_idle_add(
      [](gpointer self) -> gboolean {
        static_cast<Window*>(self)->openPage();
        return G_SOURCE_REMOVE;
      },
      self);
  return FALSE;
}

void Window::openPage() {
  // The timer and one or more drawn frames may each lead here; a view already built means that the
  // first of them has done the work.
  if (view_) return;
  g_signal_handlers_disconnect_by_func(window_, reinterpret_cast<gpointer>(onFirstFrame), this);
  // Comes before the first WebKit object is made, so that the engine starts with the environment
  // already settled.
  KeepInspectorVariablesOnlyForAutomation(options_.Automation);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, kScheme, serveFile, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure makes the page a secure context, as https would; CORS-enabled lets it make requests
  // that go through CORS checks, as module scripts do.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options_.Automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::kavrilo", G_CALLBACK(onCall),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  // Injected before the document's own scripts run, so they find the bridge in place from their
  // first line; frames inside the page do not get it.
  WebKitUserScript* bridge =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  // These three properties can be set only at construction, hence g_object_new. The view takes
  // references of its own, which is why the local ones are dropped right after.
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", options_.Automation, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  // Colour channels go from 0..255 to the 0..1 that GDK expects, 51 becoming 0.2; Alpha is passed
  // on as it is.
  const GdkRGBA background{options_.Background.Red / 255.0, options_.Background.Green / 255.0,
                           options_.Background.Blue / 255.0, options_.Background.Alpha};
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  // No menu offering Reload, Back or Inspect over a run in progress.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  // A file dropped on the page would replace it.
  gtk_drag_dest_unset(GTK_WIDGET(view_));
  // The view lies under the cover, not hidden behind a stack page, so that
  // the engine lays out and paints it as it would in plain sight.
  gtk_container_add(GTK_CONTAINER(layers_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  // The view exists but nothing has loaded, so an event emitted from this callback waits in
  // pendingEvents_. It runs on the window's thread, where ShowDialog refuses to wait.
  if (options_.OnStartup) options_.OnStartup(*this);
  webkit_web_view_load_uri(view_, kStartURL);
}

void Window::serveFile(WebKitURISchemeRequest* request, gpointer self) {
  const auto& options = static_cast<Window*>(self)->options_;
  const char* urlPath = webkit_uri_scheme_request_get_path(request);
  auto [path, pathErr] = ResourcePath(options.ResourceRoot, urlPath ? urlPath : "/");
  GBytes* bytes =
      pathErr ? nullptr
              : g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "arquivo não encontrado: %s",
                                urlPath ? urlPath : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(ContentType(path)).c_str());
  // Not freed below, since the response takes ownership of the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The message is expected as an array of two strings, the method's name and its arguments. Errors
// found here are answered at once, a known method's result later, from a posted closure; TRUE
// tells WebKit that the reply is taken care of in either case.
gboolean Window::onCall(WebKitUserContentManager*, JSCValue* message,
                        WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (!jsc_value_is_array(message)) {
    webkit_script_message_reply_return_error_message(reply, "chamada inválida");
    return TRUE;
  }
  JSCValue* nameValue = jsc_value_object_get_property_at_index(message, 0);
  JSCValue* argsValue = jsc_value_object_get_property_at_index(message, 1);
  const std::string name = takeString(nameValue);
  std::string args = takeString(argsValue);
  g_object_unref(nameValue);
  g_object_unref(argsValue);

  const auto method = window->options_.Methods.find(name);
  if (method == window->options_.Methods.end()) {
    const std::string text = "método desconhecido: " + name;
    webkit_script_message_reply_return_error_message(reply, text.c_str());
    return TRUE;
  }
  // Counted in UTF-8 bytes: 32 << 20 is 33,554,432, and a text of just that size still passes.
  if (args.size() > kMaxCallBytes) {
    webkit_script_message_reply_return_error_message(reply, "argumentos grandes demais");
    return TRUE;
  }
  if (args.empty()) args = "[]";

  // The method may finish long after this handler returns, so the reply and the script context
  // each get an extra reference. The closures hold plain pointers and may be copied without
  // changing the counts; the single release is at the end of the posted closure, after either
  // outcome.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  window->detach([reply, js, fn = method->second, args = std::move(args)] {
    auto outcome = fn(args);
    postToWindow([reply, js, outcome = std::move(outcome)] {
      if (outcome.error) {
        webkit_script_message_reply_return_error_message(reply, outcome.error.message().c_str());
      } else {
        JSCValue* text = jsc_value_new_string(js, outcome.value.c_str());
        webkit_script_message_reply_return_value(reply, text);
        g_object_unref(text);
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
  return TRUE;
}

// The page is the whole application and holds the run's state: after its
// first load nothing replaces it, neither a reload (key, menu or script) nor a
// link, a dropped file or a new window. Only its own resources load.
gboolean Window::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // New windows have another type and so fall through to the refusal, as does even kStartURL once
  // pageLoaded_ is set, which is what stops a reload.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !window->pageLoaded_) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (std::string_view(webkit_uri_request_get_uri(request)) == kStartURL) return FALSE;
  }
  base::LogLine("GUI AVISO: Navegação para fora da página recusada.");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void Window::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->pageReady_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  window->pageReady_ = true;
  window->pageLoaded_ = true;
  if (window->cover_) {
    gtk_widget_destroy(window->cover_);
    window->cover_ = nullptr;
  }
  // Empties the queue before the loop can run a newly posted event, so none overtakes those that
  // waited: A, then B, are sent as A, then B.
  while (!window->pendingEvents_.empty()) {
    auto [name, json] = std::move(window->pendingEvents_.front());
    window->pendingEvents_.pop_front();
    window->deliver(name, json);
  }
  if (window->options_.OnDomReady) {
    window->detach([window] { window->options_.OnDomReady(*window); });
  }
}

// TRUE keeps the window, FALSE lets GTK destroy it. The first close request starts OnBeforeClose
// on a thread and returns TRUE; further ones meanwhile are swallowed. If the answer is to keep the
// window, the next request asks afresh; otherwise closeConfirmed_ is set and the repeated close
// gets FALSE, and the "destroy" that follows ends the main loop. Without an OnBeforeClose the
// window closes at once.
gboolean Window::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (window->closeConfirmed_ || !window->options_.OnBeforeClose) return FALSE;
  if (window->askingToClose_) return TRUE;
  window->askingToClose_ = true;
  window->detach([window] {
    const bool keepOpen = window->options_.OnBeforeClose(*window);
    postToWindow([window, keepOpen] {
      window->askingToClose_ = false;
      if (keepOpen) return;
      window->closeConfirmed_ = true;
      gtk_window_close(GTK_WINDOW(window->window_));
    });
  });
  return TRUE;
}

void Window::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                 gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "kavrilo");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return static_cast<Window*>(self)->view_;
                   }),
                   self);
}

// Nothing joins the thread, so `work` may run past the end of the main loop; what it captures must
// live that long. An exception leaving it would end the process.
void Window::detach(std::function<void()> work) { std::thread(std::move(work)).detach(); }

// Window thread only, with view_ set. Name and JSON travel as arguments instead of being pasted
// into the script, so quotes in them need no escaping.
void Window::deliver(const std::string& event, const std::string& json) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "n", "s", event.c_str());
  // JSON.parse rejects an empty text, so an event without data is sent as null.
  g_variant_dict_insert(&arguments, "d", "s", json.empty() ? "null" : json.c_str());
  webkit_web_view_call_async_javascript_function(view_, "window.__kavriloEmit(n, JSON.parse(d))",
                                                 -1, g_variant_dict_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

// Blocks the calling thread until the user answers. On the window's thread that would stop the
// very loop that has to show the dialog and handle the click, so the call fails there instead.
base::Outcome<std::string> Window::ShowDialog(const MessageDialog& dialog) {
  if (onWindowThread()) {
    return {{}, base::Error("o diálogo não pode esperar na thread da janela")};
  }
  auto answer = std::make_shared<std::promise<std::string>>();
  auto future = answer->get_future();
  postToWindow([this, dialog, answer] {
    GtkWidget* box =
        gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, messageType(dialog.Type),
                               GTK_BUTTONS_NONE, "%s", dialog.Title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", dialog.Message.c_str());
    const std::vector<std::string> buttons = DialogButtons(dialog);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      // The button's index is its response id, which AnswerLabel maps back to the label; GTK's own
      // responses, such as the one for closing the dialog, are negative and cannot collide.
      gtk_dialog_add_button(GTK_DIALOG(box), mnemonicSafe(buttons[i]).c_str(), static_cast<int>(i));
      if (buttons[i] == dialog.DefaultButton) {
        gtk_dialog_set_default_response(GTK_DIALOG(box), static_cast<int>(i));
      }
    }
    // Carries copies for the response handler, since the posted closure is gone by the time the
    // user answers. The connection owns it and deletes it when the dialog is destroyed.
    struct Pending {
      MessageDialog dialog;
      std::shared_ptr<std::promise<std::string>> answer;
    };
    g_signal_connect_data(
        box, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
          auto* pending = static_cast<Pending*>(data);
          pending->answer->set_value(AnswerLabel(pending->dialog, response));
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        new Pending{dialog, answer},
        [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags{});
    gtk_widget_show_all(box);
  });
  return {future.get(), {}};
}

// Leaves the main loop directly, without a "delete-event", so OnBeforeClose is not asked.
void Window::Quit() {
  postToWindow([] { gtk_main_quit(); });
}

base::Outcome<std::vector<Screen>> Window::Screens() {
  auto list = [] {
    base::Outcome<std::vector<Screen>> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
      out.error = base::Error("nenhum display disponível");
      return out;
    }
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area{};
      gdk_monitor_get_geometry(monitor, &area);
      GdkRectangle work{};
      gdk_monitor_get_workarea(monitor, &work);
      out.value.push_back({.IsPrimary = gdk_monitor_is_primary(monitor) != FALSE,
                           .Width = area.width,
                           .Height = area.height,
                           .WorkArea = {work.x, work.y, work.width, work.height}});
    }
    return out;
  };
  if (onWindowThread()) return list();
  auto result = std::make_shared<std::promise<base::Outcome<std::vector<Screen>>>>();
  auto future = result->get_future();
  postToWindow([result, list] { result->set_value(list()); });
  return future.get();
}

void Window::SetPosition(int x, int y) {
  postToWindow([this, x, y] { gtk_window_move(GTK_WINDOW(window_), x, y); });
}

void Window::SetSize(int width, int height) {
  postToWindow([this, width, height] { gtk_window_resize(GTK_WINDOW(window_), width, height); });
}

// The name is copied because the caller's view may be gone when the closure runs. pageReady_ is
// read on the window's thread, the one that changes it, so an event is either sent or queued and
// cannot fall between the two.
void Window::Emit(std::string_view event, std::string json) {
  postToWindow([this, event = std::string(event), json = std::move(json)]() mutable {
    if (pageReady_) {
      deliver(event, json);
    } else {
      pendingEvents_.emplace_back(std::move(event), std::move(json));
    }
  });
}

}  // namespace

base::Error Run(const Options& options) {
  // The window and its view live until the process ends: a call still running
  // when the window closes may reach them, so they are never torn down.
  auto* window = new Window(options);
  // Open fails before it hands the pointer to any signal or timer, so deleting the window is
  // possible on this path alone.
  if (auto err = window->Open()) {
    delete window;
    return err;
  }
  // The window and its view stay alive for calls still running; the caller
  // ends the process.
  gtk_main();
  return {};
}

}  // namespace kavrilo::platform::shell
