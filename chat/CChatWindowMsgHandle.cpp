/*
 * Carries messages between the IM SDK, the chat window and the host's requests. A thread of its
 * own runs a loop over small message codes, while the requests and received messages they announce
 * wait in queues with their own locks. SDK callbacks find the object through a file-wide pointer,
 * clone what they are given and queue it; the loop turns it into records, which Emit packs and
 * hands to the window function. Requests from the window skip the loop and go straight to the SDK
 * client, with a ticket that ties each send to its later outcome.
 */
#include "chat/CChatWindowMsgHandle.h"

#include "chat/ChatHttp.h"
#include "chat/ChatUtils.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <vector>

namespace parlone {
namespace {

// The SDK's callbacks are plain functions, so they reach the object through this pointer. It holds
// one object at a time: the constructor sets it, the destructor clears it, and callbacks do
// nothing while it is null.
std::atomic<CChatWindowMsgHandle*> dispatcher{nullptr};

void OnNewMessage(TIMMessageHandle* handles, uint32_t count, void*)
{
    if (CChatWindowMsgHandle* d = dispatcher)
        d->OnNewMessages(handles, count);
}

void OnConnected(void*) {}
void OnDisconnected(int, const char*, void*) {}
void OnLoginSuccess(void*)
{
    if (CChatWindowMsgHandle* d = dispatcher)
        d->OnLoginSucceeded();
}
void Ignore(void*) {}
void IgnoreError(int, const char*, void*) {}
// Here data is the ticket number that NewTicket made and the send call passed along, not an
// address to read from.
void OnSent(void* data)
{
    if (CChatWindowMsgHandle* d = dispatcher)
        d->OnSendOutcome(data, true);
}
void OnNotSent(int, const char*, void* data)
{
    if (CChatWindowMsgHandle* d = dispatcher)
        d->OnSendOutcome(data, false);
}
void OnHistory(TIMMessageHandle* handles, uint32_t count, void*)
{
    if (CChatWindowMsgHandle* d = dispatcher)
        d->OnLocalMessages(handles, count);
}

ImCallbackTable CallbackTable()
{
    ImCallbackTable table;
    table.message = {OnNewMessage, nullptr};
    table.connection = {OnConnected, OnDisconnected, nullptr};
    // A failed login leaves signedIn_ unset, so a later login request can try again.
    table.login = {OnLoginSuccess, IgnoreError, nullptr};
    table.logout = {Ignore, IgnoreError, nullptr};
    table.textSent = {OnSent, OnNotSent, nullptr};
    table.pictureSent = {OnSent, OnNotSent, nullptr};
    table.faceSent = {OnSent, OnNotSent, nullptr};
    table.localMessages = {OnHistory, IgnoreError, nullptr};
    return table;
}

std::string SenderId(TIMMessageHandle message)
{
    char buffer[1025] = {};
    // The SDK is told of 1024 bytes out of 1025, so the last byte stays zero and the id always
    // ends.
    uint32_t length = sizeof buffer - 1;
    GetMsgSender(message, buffer, &length);
    return buffer;
}

std::string FormatMessageTime(TIMMessageHandle message)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(GetMsgTime(message));
    const QDate d = time.date();
    const QTime t = time.time();
    // Local time without leading zeros: two minutes and five seconds past nine on 3 March 2024
    // gives 2024/3/3 9:2:5.
    return QString::asprintf("%d/%d/%d %d:%d:%d", d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second())
        .toStdString();
}

std::string ElemText(TIMMsgElemHandle element)
{
    const uint32_t length = GetContentLen(element);
    // One byte more than the SDK is told of, all zero at first: a text of 5 bytes gets a buffer of
    // 7 and a stated size of 6. The result ends at the first zero byte.
    std::vector<char> buffer(length + 2, '\0');
    uint32_t size = length + 1;
    GetContent(element, buffer.data(), &size);
    return buffer.data();
}

// Received pictures are named by a hash of their address: the sender chooses no file name.
std::string PictureFileName(const std::string& url)
{
    // The same address gives the same name each time: 64 hex digits and the ending.
    return QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Sha256).toHex().toStdString() +
           ".image";
}

}  // namespace

CChatWindowMsgHandle::CChatWindowMsgHandle(ChatSettings settings)
    : settings_(std::move(settings)),
      pictureFolder_(GetAppDataFolder() + "/PicCache"),
      downloadHost_(UrlHost(settings_.signInBase))
{
    CreateDirectoryTree(QString::fromStdString(pictureFolder_));
    // Set last, when the members and the picture folder are ready for a callback.
    dispatcher = this;
}

CChatWindowMsgHandle::~CChatWindowMsgHandle()
{
    if (thread_.joinable()) {
        // The quit code goes to the back of the loop's queue, so what was posted earlier is
        // handled before the thread ends.
        PostThreadMessage(kQuit);
        thread_.join();
    }
    // Cleared only after the join, since ending the SDK happens on that thread and its callbacks
    // may still need the object.
    dispatcher = nullptr;
}

void CChatWindowMsgHandle::StartThread()
{
    thread_ = std::thread([this] { ThreadProc(); });
}

void CChatWindowMsgHandle::SetWindowFunction(WindowFunction function)
{
    // Emit holds this lock during its call, so when this returns the old function is no longer
    // running and what it points to may be destroyed.
    std::lock_guard<std::mutex> lock(windowLock_);
    window_ = std::move(function);
}

void CChatWindowMsgHandle::PostApiRequest(const _MESSAGE_ENTITY& request)
{
    {
        std::lock_guard<std::mutex> lock(requestLock_);
        // Queued before the code is posted, so the loop finds the request when it wakes. Each
        // request posts one code, and each code takes one request.
        requests_.push_back(request);
    }
    PostThreadMessage(kApiRequest);
}

void CChatWindowMsgHandle::PostThreadMessage(int message)
{
    {
        std::lock_guard<std::mutex> lock(loopLock_);
        loop_.push_back(message);
    }
    loopWake_.notify_one();
}

void CChatWindowMsgHandle::ThreadProc()
{
    auto im = std::make_unique<CImClient>(GetAppDataFolder());
    im->SetCallbacks(CallbackTable());
    // Published once the callbacks are in place; until then window requests find no client.
    im_ = im.get();
    for (;;) {
        int message = kQuit;
        {
            std::unique_lock<std::mutex> lock(loopLock_);
            // The condition covers both false wake-ups and codes posted before the thread began to
            // wait.
            loopWake_.wait(lock, [this] { return !loop_.empty(); });
            message = loop_.front();
            loop_.pop_front();
        }
        if (message == kQuit)
            break;
        if (message == kApiRequest)
            HandleApiRequest();
        else if (message == kNewMessages)
            ProcessMessages(false);
        else if (message == kHistory)
            ProcessMessages(true);
    }
    // Taken back before the client is destroyed, so new window requests stop here.
    im_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // The queued and anchored messages wrap SDK handles, so they are let go while the SDK is
        // still up.
        received_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(anchorLock_);
        anchors_.clear();
    }
    im.reset();  // logs out and ends the SDK: no callback comes after this
}

void CChatWindowMsgHandle::HandleApiRequest()
{
    _MESSAGE_ENTITY request;
    {
        std::lock_guard<std::mutex> lock(requestLock_);
        if (requests_.empty())
            return;
        request = std::move(requests_.front());
        requests_.pop_front();
    }
    if (request.id == kRequestLogin) {
        if (!signedIn_)
            SignIn(ReadLoginRecord(request.payload));
    } else if (request.id == kRequestShow) {
        ChatApiRecord record;
        record.target = kTargetNotify;
        record.items = {request.payload};
        Emit(record);
    } else if (request.id == kRequestChatApi) {
        std::lock_guard<std::mutex> lock(windowLock_);
        // This payload is already a finished packet and goes to the window as it is, whereas the
        // text of a show request is first wrapped in a record.
        if (window_)
            window_(request.payload);
    }
}

void CChatWindowMsgHandle::SignIn(const ChatLoginRecord& login)
{
    CImClient* im = im_;
    if (!im)
        return;
    // The agent's manager id comes first, because the signature is asked for the joined name:
    // manager 12 and agent 34 give 12_34. If either answer is empty, sign-in ends without a
    // record.
    const std::string managerId = ParseManagerId(HttpGetString(RequestAgentInfo(settings_.signInBase, login.identifier)));
    if (managerId.empty())
        return;
    const std::string identifier = managerId + "_" + login.identifier;
    const std::string signature = ParseImSignature(HttpGetString(RequestImSignature(settings_.signInBase, identifier)));
    if (signature.empty())
        return;
    // Stored before the login call because OnLoginSucceeded reports it to the window.
    ownAgent_ = login.identifier;
    // Holds bare pointers into login and identifier, so both must stay alive through the Login
    // call.
    const TIMUserInfo user{login.accountType.c_str(), login.appIdAt3rd.c_str(), identifier.c_str()};
    im->Login(login.sdkAppId, user, signature);
}

void CChatWindowMsgHandle::OnLoginSucceeded()
{
    signedIn_ = true;
    ChatApiRecord record;
    record.target = kTargetOwnId;
    record.kind = kKindSignedIn;
    record.identifier = ownAgent_;
    Emit(record);
}

void CChatWindowMsgHandle::OnNewMessages(TIMMessageHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        // The loop thread works on the message after this callback has returned, so it needs a
        // clone of its own.
        auto ref = std::make_shared<MessageRef>(CloneTIMMessage(handles[i]));
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            received_.push_back(ref);
        }
        PostThreadMessage(kNewMessages);
    }
}

void CChatWindowMsgHandle::OnLocalMessages(TIMMessageHandle* handles, uint32_t count)
{
    // RequestHistory stores the peer before it asks for the page, so the name is known when the
    // messages arrive.
    const QString peer = QString::fromStdString(CurrentPeer());
    for (uint32_t i = 0; i < count; ++i) {
        auto ref = std::make_shared<MessageRef>(CloneTIMMessage(handles[i]));
        KeepAnchor(peer, ref, true);  // the batch's last (oldest) message is the next page's anchor
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            received_.push_back(ref);
        }
        PostThreadMessage(kHistory);
    }
}

// Empties the whole queue in one call, so the code posted for a message already taken finds
// nothing and returns. The lock is held only to take one message, which lets callbacks add more
// during a slow picture download.
void CChatWindowMsgHandle::ProcessMessages(bool history)
{
    for (;;) {
        std::shared_ptr<MessageRef> ref;
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            if (received_.empty())
                return;
            ref = received_.front();
            received_.pop_front();
        }
        TIMMessageHandle message = ref->get();
        const int count = GetElemCount(message);
        for (int i = 0; i < count; ++i) {
            TIMMsgElemHandle element = GetElem(message, i);
            const int type = GetElemType(element);
            // Each element becomes a record of its own, so a message with a text and a picture
            // gives two. Faces are left out of history, and other element types are passed over.
            if (type == kElemText)
                ConvertTextMessage(message, element, history, ref);
            else if (type == kElemImage)
                ConvertImageMessage(message, element, history, ref);
            else if (type == kElemFace && !history)
                ConvertFaceMessage(message, element);
        }
    }
}

void CChatWindowMsgHandle::ConvertTextMessage(TIMMessageHandle message, TIMMsgElemHandle element, bool history,
                                              const std::shared_ptr<MessageRef>& ref)
{
    ChatApiRecord record;
    record.history = history;
    record.target = kTargetColleague;
    record.kind = kKindText;
    record.current = CurrentPeer();
    record.identifier = SenderId(message);
    record.time = FormatMessageTime(message);
    // Without replace, only the first message seen from a sender becomes the anchor; later ones
    // leave it, so history is asked for from there.
    KeepAnchor(QString::fromStdString(record.identifier), ref, false);
    record.items = {ElemText(element)};
    Emit(record);
}

void CChatWindowMsgHandle::ConvertImageMessage(TIMMessageHandle message, TIMMsgElemHandle element, bool history,
                                               const std::shared_ptr<MessageRef>& ref)
{
    ChatApiRecord record;
    record.history = history;
    record.target = kTargetColleague;
    record.kind = kKindPicture;
    record.current = CurrentPeer();
    record.identifier = SenderId(message);
    record.time = FormatMessageTime(message);
    KeepAnchor(QString::fromStdString(record.identifier), ref, false);
    // The count goes in as the room in the array and is read again afterwards as the number of
    // images to walk. They all go into one record.
    uint32_t count = GetImageNum(element);
    std::vector<TIMImageHandle> images(count);
    GetImages(element, images.data(), &count);
    for (uint32_t i = 0; i < count; ++i) {
        ChatImageRecord picture;
        picture.type = GetImageType(images[i]);
        picture.height = static_cast<int32_t>(GetImageHeight(images[i]));
        picture.width = static_cast<int32_t>(GetImageWidth(images[i]));
        picture.size = static_cast<int32_t>(GetImageSize(images[i]));
        const int length = GetImageURLLen(images[i]);
        // A length of -1 means the image has no address, and the url is then left unset.
        if (length != -1) {
            std::vector<char> url(static_cast<size_t>(length) + 1, '\0');
            uint32_t size = static_cast<uint32_t>(length) + 1;
            GetImageURL(images[i], url.data(), &size);
            picture.url = url.data();
        }
        picture.path = pictureFolder_ + "/" + PictureFileName(picture.url);
        // Runs on the loop thread. The result is only noted in the picture's entry, so a picture
        // that could not be fetched is still shown to the window as such.
        picture.downloaded = DownloadUrlToFile(picture.url, picture.path, downloadHost_);
        record.items.push_back(WriteImageRecord(picture));
    }
    Emit(record);
}

void CChatWindowMsgHandle::ConvertFaceMessage(TIMMessageHandle message, TIMMsgElemHandle element)
{
    ChatApiRecord record;
    record.target = kTargetColleague;
    record.kind = kKindFace;
    record.identifier = SenderId(message);
    record.items = {std::to_string(GetFaceElemIndex(element))};
    Emit(record);
}

void CChatWindowMsgHandle::Emit(const ChatApiRecord& record)
{
    std::string packet;
    if (!WriteApiRecord(record, packet))
        return;  // a record that does not fit whole is not shown cut
    // Held while the window function runs, so that function must not call Emit or
    // SetWindowFunction on the same thread: the mutex is not recursive and the thread would wait
    // for itself.
    std::lock_guard<std::mutex> lock(windowLock_);
    if (window_)
        window_(packet);
}

void CChatWindowMsgHandle::KeepAnchor(const QString& peer, const std::shared_ptr<MessageRef>& ref, bool replace)
{
    std::lock_guard<std::mutex> lock(anchorLock_);
    // Creates an empty entry for a new peer, which the test below then fills. History pages
    // replace the anchor to move further back.
    auto& anchor = anchors_[peer];
    if (replace || !anchor)
        anchor = ref;
}

void CChatWindowMsgHandle::KeepSent(const QString& peer, TIMMessageHandle message)
{
    // Wraps the handle the send returned without cloning it. If the peer already has an anchor,
    // the wrapper is dropped at once.
    if (message)
        KeepAnchor(peer, std::make_shared<MessageRef>(message), false);
}

size_t CChatWindowMsgHandle::anchorCount() const
{
    std::lock_guard<std::mutex> lock(anchorLock_);
    return anchors_.size();
}

std::string CChatWindowMsgHandle::CurrentPeer() const
{
    std::lock_guard<std::mutex> lock(conversationLock_);
    return currentPeer_;
}

void* CChatWindowMsgHandle::NewTicket(int target, int ticket, const std::string& peer)
{
    std::lock_guard<std::mutex> lock(ticketLock_);
    tickets_[++lastTicket_] = SendTicket{target, ticket, peer};
    // The number itself travels as the pointer value and is only turned back into a map key, never
    // followed.
    return reinterpret_cast<void*>(lastTicket_);
}

// Called from the SDK's callbacks, and directly when a send gives no message. The first report
// removes the ticket, so a second one for the same send finds nothing and each attempt gets one
// outcome record.
void CChatWindowMsgHandle::OnSendOutcome(void* data, bool accepted)
{
    SendTicket sent;
    {
        std::lock_guard<std::mutex> lock(ticketLock_);
        const auto found = tickets_.find(reinterpret_cast<intptr_t>(data));
        if (found == tickets_.end())
            return;
        sent = found->second;
        tickets_.erase(found);
    }
    ChatApiRecord record;
    record.target = sent.target;
    record.kind = accepted ? kKindSendAccepted : kKindSendFailed;
    record.identifier = sent.peer;
    record.items = {std::to_string(sent.ticket)};
    Emit(record);
}

// Returns the number of sends attempted: 1 for a text or face, possibly more for pictures, and 0
// for a refused request. A history request also returns 0, as its messages arrive later as
// records.
int CChatWindowMsgHandle::HandleWindowRequest(int kind, const QString& peer, const QString& content, int target,
                                              int ticket)
{
    CImClient* im = im_;
    if (!im && !signedIn_)
        return 0;
    if (kind == 8) {
        RequestHistory(peer);
        return 0;
    }
    if (!im || peer.isEmpty())
        return 0;
    const std::string to = WideToAnsi(peer);
    if (kind == 1) {
        const std::string text = WideToUtf8(content);
        // The limit counts UTF-8 bytes, not characters, so an accented letter uses two. A text
        // over it gets no ticket and so no outcome record.
        if (text.size() > kMaxTextBytes)
            return 0;
        // Made before the send, because the SDK may report the outcome before SendText returns.
        void* sent = NewTicket(target, ticket, to);
        TIMMessageHandle message = im->SendText(to, text, sent);
        // The call still returns 1: the attempt was made, and the window learns of the failure
        // from the record.
        if (!message)
            OnSendOutcome(sent, false);
        KeepSent(peer, message);
        return 1;
    }
    if (kind == 2 && content.size() > 2)
        return SendImages(peer, content, target, ticket);
    if (kind == 3 && content.size() > 2) {
        const QString argument = GetCodeArgument(content.mid(2));
        // Checked before the ticket is made, so a code without a plain number sends nothing and
        // leaves no outcome open.
        if (!IsAllDigits(argument))
            return 0;
        void* sent = NewTicket(target, ticket, to);
        if (!im->SendFace(to, TextToInt(argument), sent))
            OnSendOutcome(sent, false);
        return 1;
    }
    return 0;
}

int CChatWindowMsgHandle::SendImages(const QString& peer, const QString& content, int target, int ticket)
{
    CImClient* im = im_;
    const std::string to = WideToAnsi(peer);
    int sent = 0;  // attempts: each gets one outcome record
    TIMMessageHandle last = nullptr;
    // Picture codes back to back, read one after the other: a path may hold "/c" itself.
    for (int position = 0; content.mid(position, 2) == QStringLiteral("/c");) {
        const int end = CodeEnd(content, position);
        // An unfinished code ends the reading; the pictures before it have been sent and stay
        // counted.
        if (end < 0)
            break;
        const QString path = GetCodeArgument(content.mid(position, end - position));
        // Moved on before the checks below, so skipping an empty path or a failed send cannot read
        // the same code again.
        position = end;
        if (path.isEmpty())
            continue;
        void* attempt = NewTicket(target, ticket, to);
        ++sent;
        TIMMessageHandle message = im->SendImage(to, WideToAnsi(path), attempt);
        if (!message) {
            OnSendOutcome(attempt, false);
            continue;
        }
        // Only the newest message is kept for the anchor, and the one before it is freed here.
        // With three pictures of which the second fails, the first is freed when the third
        // succeeds, the third is kept, and 3 is returned.
        if (last)
            DestroyTIMMessage(last);
        last = message;
    }
    // Stays null when no picture was accepted, which KeepSent ignores.
    KeepSent(peer, last);
    return sent;
}

void CChatWindowMsgHandle::RequestHistory(const QString& peer)
{
    std::shared_ptr<MessageRef> anchor;
    {
        std::lock_guard<std::mutex> lock(anchorLock_);
        const auto found = anchors_.find(peer);
        // Copying the shared pointer keeps the message alive for the query below, even if a new
        // page replaces the anchor meanwhile.
        if (found != anchors_.end())
            anchor = found->second;
    }
    CImClient* im = im_;
    if (!im)
        return;
    {
        std::lock_guard<std::mutex> lock(conversationLock_);
        // Must be set before the query, since OnLocalMessages and the records made from the page
        // read it.
        currentPeer_ = WideToAnsi(peer);
    }
    im->GetLocalMessages(kHistoryPage, anchor ? anchor->get() : nullptr, WideToAnsi(peer));
}

}  // namespace parlone
