using System.Reflection;
using System.Runtime.InteropServices;

[assembly: AssemblyTitle("OrvixCameraControld_v110")]
[assembly: AssemblyDescription("Stand-ins for the Orvix camera dialogs")]
[assembly: AssemblyProduct("Orvix Camera SDK")]
[assembly: AssemblyVersion("2.10.3.169")]
[assembly: AssemblyFileVersion("2.10.3.169")]
[assembly: ComVisible(false)]
