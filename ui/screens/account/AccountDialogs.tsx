// The account's dialogs, mounted once by the shell: sign-in and the profile.
import { ProfileDialog } from "./ProfileDialog";
import { SignInDialog } from "./SignInDialog";

export function AccountDialogs() {
  return <>
    <SignInDialog />
    <ProfileDialog />
  </>;
}
