using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Stand-in for the camera selection dialog. Outcomes come from SelectionScript in test
    /// builds (without opening a window), else from a modal window when there is a display, else
    /// from a console prompt when the host opted in to it, else the dialog cancels in the tests'
    /// window-less mode and refuses otherwise.
    /// </summary>
    public partial class CameraSelectionDialog
    {
        private const string Prefix = "CameraSelectionDialog.";
        private const string Prompt =
            "Select cameras by number (e.g. 1,3), 'a' for all, empty line to cancel: ";

        // Console.In on a terminal makes Mono start its terminfo driver, which emits
        // control sequences (screen clear, cursor queries); a plain reader over fd 0
        // keeps the prompt quiet. Shared so buffered input is never dropped.
        private static class TerminalInput
        {
            private static readonly object sync = new object();
            private static TextReader reader;

            public static string ReadLine()
            {
                lock (sync)
                {
                    if (reader == null)
                    {
                        reader = new StreamReader(Console.OpenStandardInput(), Console.InputEncoding, false, 256);
                    }
                    return reader.ReadLine();
                }
            }
        }


        private static readonly DialogCounters counters = new DialogCounters(Prefix);

        private readonly object sync = new object();
        private readonly int id;
        private string title;
        private ManagedZetGuid[] selected;
        private bool hasSelection;
        // The host's own list, when it handed one over: shown instead of a first discovery.
        private DiscoveredCamera[] handed;

        public CameraSelectionDialog()
        {
            id = counters.Construct(this);
            Journal(Entry(".ctor", ""));
        }

        ~CameraSelectionDialog()
        {
            counters.NoteFinalized();
        }

        public static int Created
        {
            get { return counters.Created; }
        }

        public static int Finalized
        {
            get { return counters.Finalized; }
        }

        public int Id
        {
            get { return id; }
        }

        public string Title
        {
            get { lock (sync) { return title; } }
        }

        public void SetTitle(string title)
        {
            Fault(Prefix + "SetTitle");
            JournalTitle(Entry("SetTitle", CameraControlDialog.LengthArg(title)), title);
            lock (sync)
            {
                this.title = title;
            }
        }

        // The host's list, one camera a line as the camera entry's discovery with states writes
        // them; null forgets it, so that the picker discovers again.
        public void SetCameras(string lines)
        {
            Fault(Prefix + "SetCameras");
            DiscoveredCamera[] cameras = lines == null ? null : CameraDiscovery.ParseStates(lines);
            Journal(Entry("SetCameras", cameras == null ? "null" : cameras.Length.ToString(CultureInfo.InvariantCulture)));
            lock (sync)
            {
                handed = cameras;
            }
        }

        private DiscoveredCamera[] Handed
        {
            get { lock (sync) { return handed; } }
        }

        public bool ShowModal()
        {
            Fault(Prefix + "ShowModal");
            Journal(Entry("ShowModal", ""));

            bool confirmed;
            ManagedZetGuid[] ids;
#if ORVIX_TEST_HOOKS
            SelectionScript.Outcome outcome;
            if (SelectionScript.TryTake(out outcome))
            {
                confirmed = outcome.Confirmed;
                ids = outcome.AllListed ? Ids(CameraDiscovery.Run()) : outcome.Ids;
            }
            else
#endif
            if (Windowing.DisplayPresent)
            {
                confirmed = Windowing.RunSelection(Title, Handed, out ids);
            }
            else if (Windowing.ConsolePicker)
            {
                confirmed = RunConsole(Title, Handed, out ids);
            }
            else if (Windowing.Headless)
            {
                confirmed = false;
                ids = null;
            }
            else
            {
                throw new InvalidOperationException(
                    "OrvixGUI: there is no display to show the picker on (DISPLAY is not set), "
                    + "and the console picker is not enabled (ORVIX_CONSOLE_PICKER=1)");
            }

            // A cancelled session leaves any earlier selection untouched.
            if (confirmed)
            {
                lock (sync)
                {
                    selected = ids;
                    hasSelection = true;
                }
            }
            return confirmed;
        }

        public ManagedZetGuid[] GetSelectedCameraGuids()
        {
            Fault(Prefix + "GetSelectedCameraGuids");
            Journal(Entry("GetSelectedCameraGuids", ""));
            lock (sync)
            {
                return hasSelection ? selected : new ManagedZetGuid[0];
            }
        }

        internal static ManagedZetGuid[] Ids(DiscoveredCamera[] found)
        {
            var ids = new ManagedZetGuid[found.Length];
            for (int i = 0; i < found.Length; i++)
            {
                ids[i] = found[i].Guid;
            }
            return ids;
        }

        private static bool RunConsole(string caption, DiscoveredCamera[] handed, out ManagedZetGuid[] ids)
        {
            TextWriter output = Console.Out;
            if (!string.IsNullOrEmpty(caption))
            {
                output.WriteLine(caption);
            }
            DiscoveredCamera[] found = handed;
            if (found == null)
            {
                output.WriteLine("Searching for cameras...");
                output.Flush();
                found = CameraDiscovery.RunWithStates();
            }
            ManagedZetGuid[] cameras = Ids(found);
            if (found.Length == 0)
            {
                output.WriteLine("No cameras found.");
                ids = null;
                return false;
            }
            for (int i = 0; i < found.Length; i++)
            {
                output.WriteLine("  {0}) {1}   {2}{3}", i + 1, found[i].DisplayName, found[i].Guid,
                    found[i].CanOpen ? "" : "   (" + found[i].StateText + ": " + found[i].Reason + ")");
            }

            while (true)
            {
                output.Write(Prompt);
                output.Flush();
                string line = TerminalInput.ReadLine();
                if (line == null || line.Trim().Length == 0)
                {
                    ids = null;
                    return false;
                }
                string error;
                if (TryParseSelection(line, cameras, out ids, out error))
                {
                    error = WhyNot(found, ids);
                    if (error == null)
                    {
                        return true;
                    }
                }
                output.WriteLine(error);
            }
        }

        // Why a chosen camera cannot be opened; null when each can.
        private static string WhyNot(DiscoveredCamera[] found, ManagedZetGuid[] ids)
        {
            foreach (ManagedZetGuid id in ids)
            {
                foreach (DiscoveredCamera camera in found)
                {
                    if (camera.Guid == id && !camera.CanOpen)
                    {
                        return camera.DisplayName + " cannot be opened: " + camera.StateText
                            + (camera.Reason.Length == 0 ? "" : ": " + camera.Reason);
                    }
                }
            }
            return null;
        }

        private static bool TryParseSelection(string line, ManagedZetGuid[] cameras,
                                              out ManagedZetGuid[] ids, out string error)
        {
            ids = null;
            error = null;
            string[] tokens = line.Split(new[] { ',', ' ', '\t', ';' }, StringSplitOptions.RemoveEmptyEntries);

            if (tokens.Length == 1 && (tokens[0] == "0" ||
                string.Equals(tokens[0], "none", StringComparison.OrdinalIgnoreCase)))
            {
                ids = new ManagedZetGuid[0];
                return true;
            }

            var picked = new List<int>();
            bool all = false;
            foreach (string token in tokens)
            {
                if (string.Equals(token, "a", StringComparison.OrdinalIgnoreCase) ||
                    string.Equals(token, "all", StringComparison.OrdinalIgnoreCase))
                {
                    all = true;
                    continue;
                }
                int number;
                if (!int.TryParse(token, NumberStyles.None, CultureInfo.InvariantCulture, out number) ||
                    number < 1 || number > cameras.Length)
                {
                    error = string.Format(CultureInfo.InvariantCulture,
                        "Invalid choice '{0}': enter numbers from 1 to {1}, 'a', or 0 for none.",
                        token, cameras.Length);
                    return false;
                }
                // Keep the order typed, but list each camera once.
                if (!picked.Contains(number - 1))
                {
                    picked.Add(number - 1);
                }
            }

            if (all)
            {
                ids = (ManagedZetGuid[])cameras.Clone();
                return true;
            }
            ids = new ManagedZetGuid[picked.Count];
            for (int i = 0; i < picked.Count; i++)
            {
                ids[i] = cameras[picked[i]];
            }
            return true;
        }

        // Test builds only, as in CameraControlDialog.
        partial void Fault(string member);
        partial void Journal(string entry);
        partial void JournalTitle(string entry, string title);

        private string Entry(string member, string args)
        {
            return "#" + id.ToString(CultureInfo.InvariantCulture) + " " + member + "(" + args + ")";
        }
    }
}
