#pragma once

struct CModuleMsg;
class CLink;

// What a link tells the module that owns it; called in that module's reactor thread.
class CLinkOwner {
public:
    virtual ~CLinkOwner() = default;
    // A whole packet arrived. With the link's keep flag set the owner keeps and deletes msg;
    // otherwise the link deletes it after the call.
    virtual void OnReceiveFrame(CModuleMsg* msg) = 0;
    // The link broke (peer closed, error, a bad frame); it refuses every send from now on.
    virtual void OnLinkBroken(CLink* link) = 0;
};
