// The forced log-out that follows reply code 10003: the account was signed in on another phone.
//
// The replies that test for the code call showForcedLogoutAlert() and do nothing else with the reply.
// Several replies of one upload pass may each show an alert; each tap of "确定" runs the routine once.
#pragma once

// Shows the alert "提示" / "帐号在别的手机登录,您被强制退出!" with the single button "确定", whose tap runs
// onForcedLogoutConfirm(0). REQUIRES: main thread.
void showForcedLogoutAlert();

// The alert's block. For index 0: deletes the current user's plan rows, logs out and posts
// "Notification_Login_Out" with no object. Any other index does nothing. With nobody logged in it
// deletes nothing and still logs out and posts, which shows a fresh start screen.
void onForcedLogoutConfirm(int buttonIndex);
