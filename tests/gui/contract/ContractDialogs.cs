// A dialog component module with only the members the components' contract lists. It opens no
// window; each call says what it received on standard output, which the host shares.
using System;
using System.Reflection;

namespace OrvixManaged.Gui
{
    static class Said
    {
        internal static void Line(string text)
        {
            Console.Out.WriteLine(text);
            Console.Out.Flush();
        }
    }

    public class CameraControlDialog
    {
        bool visible;

        public CameraControlDialog()
        {
        }

        public void Connect(ManagedCameraBase camera)
        {
            Said.Line("Connect " + (camera == null ? "null" : camera.GetType().Name));
        }

        public void Disconnect()
        {
            Said.Line("Disconnect");
        }

        public void Show()
        {
            visible = true;
            Said.Line("Show");
        }

        public void Show(int parent)
        {
            visible = true;
            Said.Line("Show " + parent);
        }

        public void ShowModal()
        {
            Said.Line("ShowModal");
        }

        public void ShowModal(int parent)
        {
            Said.Line("ShowModal " + parent);
        }

        public void Hide()
        {
            visible = false;
            Said.Line("Hide");
        }

        public bool IsVisible()
        {
            return visible;
        }

        public void SetTitle(string title)
        {
            Said.Line("SetTitle " + title);
        }
    }

    public class CameraSelectionDialog
    {
        public CameraSelectionDialog()
        {
        }

        public bool ShowModal()
        {
            Said.Line("ShowModal");
            return true;
        }

        public ManagedZetGuid[] GetSelectedCameraGuids()
        {
            ManagedZetGuid first = new ManagedZetGuid();
            first.value0 = 0x01234567;
            first.value1 = 0x89abcdef;
            first.value2 = 0x00112233;
            first.value3 = 0x44556677;
            ManagedZetGuid second = new ManagedZetGuid();
            second.value0 = 1;
            second.value1 = 2;
            second.value2 = 3;
            second.value3 = 0xfffffffe;
            return new ManagedZetGuid[] { first, second };
        }

        public void SetTitle(string title)
        {
            Said.Line("SetTitle " + title);
        }
    }
}
